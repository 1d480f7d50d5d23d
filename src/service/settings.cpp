#include "service/settings.h"

#include "os/os.h"
#include "os/text.h"

#include <nlohmann/json.hpp>
#include <vector>

namespace service {
namespace {

// Far more than any folder path needs. A bigger file is not ours, and reading it whole could
// exhaust memory, so it reads as no saved folder like any other unusable file.
constexpr std::size_t settings_size_limit = 1 << 20;

using Lexer = nlohmann::detail::lexer<
    nlohmann::json, nlohmann::detail::iterator_input_adapter<std::string_view::const_iterator>>;
using Token = Lexer::token_type;

// The string member `key` of the object that `text` holds, when `text` is exactly one JSON value
// and that value is an object; the last member of that name counts. The library's lexer reads
// the tokens (strings, escapes, number syntax), but its parser is not used: it refuses a number
// beyond a double's range, and any JSON object is a valid settings file. The walk keeps its own
// stack, so no nesting depth can exhaust ours.
std::optional<std::string> top_level_string(std::string_view text, std::string_view key) {
    enum class Expect { value, first_member, member, first_element, after_value };
    Lexer lexer(nlohmann::detail::input_adapter(text.begin(), text.end()));
    std::vector<Token> open; // begin_object or begin_array, innermost last
    std::optional<std::string> found;
    bool is_key_value = false; // the value next is the top-level member `key`
    if (lexer.scan() != Token::begin_object) return std::nullopt;
    open.push_back(Token::begin_object);
    for (auto expect = Expect::first_member;;) {
        Token token = lexer.scan();
        switch (expect) {
        case Expect::first_member:
            if (token == Token::end_object) {
                open.pop_back();
                expect = Expect::after_value;
                continue;
            }
            [[fallthrough]];
        case Expect::member:
            if (token != Token::value_string || lexer.scan() != Token::name_separator)
                return std::nullopt;
            is_key_value = open.size() == 1 && lexer.get_string() == key;
            expect = Expect::value;
            continue;
        case Expect::first_element:
            if (token == Token::end_array) {
                open.pop_back();
                expect = Expect::after_value;
                continue;
            }
            [[fallthrough]];
        case Expect::value:
            if (is_key_value)
                found =
                    token == Token::value_string ? std::optional(lexer.get_string()) : std::nullopt;
            is_key_value = false;
            if (token == Token::begin_object || token == Token::begin_array) {
                open.push_back(token);
                expect =
                    token == Token::begin_object ? Expect::first_member : Expect::first_element;
                continue;
            }
            if (token != Token::value_string && token != Token::value_unsigned &&
                token != Token::value_integer && token != Token::value_float &&
                token != Token::literal_true && token != Token::literal_false &&
                token != Token::literal_null)
                return std::nullopt;
            expect = Expect::after_value;
            continue;
        case Expect::after_value:
            if (open.empty()) return token == Token::end_of_input ? found : std::nullopt;
            const bool in_object = open.back() == Token::begin_object;
            if (token == Token::value_separator) {
                expect = in_object ? Expect::member : Expect::value;
            } else if (token == (in_object ? Token::end_object : Token::end_array)) {
                open.pop_back();
            } else {
                return std::nullopt;
            }
            continue;
        }
    }
}

} // namespace

std::optional<std::string> settings_path() {
    auto base = os::settings_base();
    if (!base) return std::nullopt;
    return os::join(os::join(*base, "Valdoro"), "launcher.json");
}

std::optional<std::string> parse_game_path(std::string_view bytes) {
    // The JSON reader would skip a byte-order mark, and take a NUL for the end of the text; the
    // file format allows neither.
    if (bytes.starts_with("\xEF\xBB\xBF") || bytes.find('\0') != std::string_view::npos ||
        !os::is_valid_utf8(bytes))
        return std::nullopt;
    return top_level_string(bytes, "gamePath");
}

std::optional<std::string> load_game_path() {
    auto path = settings_path();
    if (!path) return std::nullopt;
    auto bytes = os::read_file(*path, settings_size_limit + 1);
    if (!bytes || bytes->size() > settings_size_limit) return std::nullopt;
    return parse_game_path(*bytes);
}

std::string settings_content(const std::string& folder) {
    return nlohmann::json{{"gamePath", folder}}.dump(-1, ' ', false,
                                                     nlohmann::json::error_handler_t::replace);
}

void save_game_path(const std::string& folder) {
    auto path = settings_path();
    if (!path) return;
    if (auto folder_of_file = os::parent(*path)) {
        (void)os::create_folders(*folder_of_file);
        os::sweep_leftovers(*folder_of_file);
    }
    (void)os::write_file_atomically(*path, settings_content(folder));
}

} // namespace service
