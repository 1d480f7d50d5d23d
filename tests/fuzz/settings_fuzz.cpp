// Any bytes as the settings file: never a crash, and whatever is read back as a game folder
// survives the launcher's own write and read unchanged.
#include "os/text.h"
#include "service/settings.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto folder = service::parse_game_path(bytes);
    if (!folder) return 0;
    if (!os::is_valid_utf8(bytes) || bytes.starts_with("\xEF\xBB\xBF")) std::abort();
    if (service::parse_game_path(service::settings_content(*folder)) != folder) std::abort();
    return 0;
}
