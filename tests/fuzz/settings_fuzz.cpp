// Any bytes as the settings file: never a crash; whenever nlohmann/json accepts the bytes as one
// JSON text, the settings reader reads the same `gamePath` from them (or the same nothing); and
// whatever is read back as a game folder survives the launcher's own write and read unchanged.
#include "os/text.h"
#include "service/settings.h"

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace {

// What the settings file means by nlohmann/json's reading, when it reads one; a text it refuses
// (a number beyond a double's range, for one) leaves the question open. The file format itself
// refuses two things the library lets through: a byte-order mark, which it skips, and a NUL,
// which it takes for the end of the text.
std::optional<std::optional<std::string>> second_opinion(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF") || bytes.find('\0') != std::string_view::npos)
        return std::optional<std::string>();
    auto json = nlohmann::json::parse(bytes, nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    if (!json.is_object()) return std::optional<std::string>();
    auto member = json.find("gamePath");
    if (member == json.end() || !member->is_string()) return std::optional<std::string>();
    return std::optional(member->get<std::string>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto folder = service::parse_game_path(bytes);
    if (auto expected = second_opinion(bytes); expected && *expected != folder) std::abort();
    if (!folder) return 0;
    if (!os::is_valid_utf8(bytes) || bytes.starts_with("\xEF\xBB\xBF")) std::abort();
    if (service::parse_game_path(service::settings_content(*folder)) != folder) std::abort();
    return 0;
}
