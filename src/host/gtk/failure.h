#pragma once
// How the launcher ends when it cannot start or cannot go on: one line on standard error (which
// players never see: a desktop program has no console) and one exit status.

namespace host {

inline constexpr int start_up_failure = 101;

// One line "valdoro: WHAT" on standard error: for a failure the launcher ends with, and for one
// it lives with (an ignored argument, a guard that could not be set up).
void report_failure(const char* what);

// GLib, GTK and WebKit end the process on a fatal error of their own (a web engine whose helper
// processes cannot start, for one) with a trap and a multi-line report. From here on such an
// error ends it with one line and start_up_failure instead; other messages pass through as usual.
void route_fatal_errors();

} // namespace host
