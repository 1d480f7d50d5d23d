// Any bytes as a game server's answer to the status query: never a crash; an answer is taken only
// when it repeats the request and fits its own lengths, and its texts are valid UTF-8 without a
// control character, whatever the server sent.
#include "os/text.h"
#include "service/server_query.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool is_clean_text(const std::string& text) {
    if (!os::is_valid_utf8(text)) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) return false;
        // U+0080 to U+009F are C2 80 to C2 9F.
        if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string request = service::query_request({127, 0, 0, 1}, 7777);
    std::string_view answer(reinterpret_cast<const char*>(data), size);
    auto state = service::read_query_answer(request, answer);
    if (!is_clean_text(service::server_text(answer))) std::abort();
    if (!state) return 0;
    if (!answer.starts_with(request) || state->players > state->max_players) std::abort();
    auto texts = state->hostname.size() + state->mode.size() + state->language.size();
    // Each text takes at most three bytes of UTF-8 for one byte it came from.
    if (texts > 3 * (answer.size() - 11 - 5 - 12)) std::abort();
    for (const auto* text : {&state->hostname, &state->mode, &state->language})
        if (!is_clean_text(*text)) std::abort();
    return 0;
}
