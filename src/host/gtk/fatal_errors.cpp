#include "fatal_errors.h"

#include "host/session.h"

#include <cstdlib>
#include <glib.h>
#include <string>

namespace host::gtk {

namespace {

GLogWriterOutput write_log(GLogLevelFlags level, const GLogField* fields, gsize count,
                           gpointer data) {
    if (!(level & (G_LOG_LEVEL_ERROR | G_LOG_FLAG_FATAL)))
        return g_log_writer_default(level, fields, count, data);
    std::string message = "fatal error";
    for (gsize i = 0; i < count; ++i) {
        if (std::string_view(fields[i].key) != "MESSAGE") continue;
        message += ": ";
        message += fields[i].length < 0 ? std::string(static_cast<const char*>(fields[i].value))
                                        : std::string(static_cast<const char*>(fields[i].value),
                                                      static_cast<std::size_t>(fields[i].length));
    }
    report_to_stderr(message);
    std::_Exit(exit_start_failure);
}

} // namespace

void route_fatal_errors() {
    g_log_set_writer_func(write_log, nullptr, nullptr);
}

} // namespace host::gtk
