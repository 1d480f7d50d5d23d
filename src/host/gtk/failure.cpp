#include "failure.h"

#include <cstdio>
#include <cstdlib>
#include <glib.h>
#include <string>

namespace host {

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
    for (char& c : message)
        if (c == '\n' || c == '\r') c = ' ';
    report_failure(message.c_str());
    std::_Exit(start_up_failure);
}

} // namespace

void report_failure(const char* what) {
    std::fprintf(stderr, "valdoro: %s\n", what);
    std::fflush(stderr);
}

void route_fatal_errors() {
    g_log_set_writer_func(write_log, nullptr, nullptr);
}

} // namespace host
