#pragma once
// The web engine's context: where the web view keeps its storage, and the app's own scheme.

#include <string>
#include <webkit2/webkit2.h>

namespace host::gtk {

// The per-user folder for the web view's cache (and anything else that is only a cache).
std::string cache_folder();

// Storage in <user data folder>/valdoro, cache in <user cache folder>/valdoro (XDG_DATA_HOME and
// XDG_CACHE_HOME, else their defaults under the home folder); kept between runs.
WebKitWebContext* create_web_context();

} // namespace host::gtk
