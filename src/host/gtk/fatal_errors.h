#pragma once
// GLib, GTK and WebKit end the process on a fatal error of their own (a web engine whose helper
// processes cannot start, for one) with a trap and a multi-line report. From here on such an
// error ends it with one line and the start-up failure status instead; other messages pass
// through as usual.

namespace host::gtk {

void route_fatal_errors();

} // namespace host::gtk
