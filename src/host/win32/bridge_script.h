#pragma once

#include <string>

namespace host::win32 {

// The bridge script as the engine gets it: the shared script with its WebView2 transport, told
// whether the engine moves the window by the page's drag regions itself (then the script leaves
// them alone) or the host must be asked to.
std::string bridge_script_for(bool engine_drags);

} // namespace host::win32
