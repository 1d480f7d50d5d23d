#include "service/json_member.h"

#include "os/text.h"

#include <vector>

namespace service {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The reading position in a JSON text, and the grammar's tokens read from it.
class Cursor {
public:
    explicit Cursor(std::string_view text) : rest_(text) {}

    bool at_end() const { return rest_.empty(); }

    void skip_space() {
        while (!rest_.empty() &&
               (rest_[0] == ' ' || rest_[0] == '\t' || rest_[0] == '\n' || rest_[0] == '\r'))
            rest_.remove_prefix(1);
    }

    bool take(char c) {
        if (rest_.empty() || rest_[0] != c) return false;
        rest_.remove_prefix(1);
        return true;
    }

    bool take(std::string_view word) {
        if (!rest_.starts_with(word)) return false;
        rest_.remove_prefix(word.size());
        return true;
    }

    // The rest of a string after its opening quote; its value goes to `value` unless that is
    // null (a value nobody asked for is only checked, not copied).
    bool string(std::string* value) {
        for (;;) {
            if (rest_.empty()) return false;
            const char c = rest_[0];
            rest_.remove_prefix(1);
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                if (value) value->push_back(c);
                continue;
            }
            if (rest_.empty()) return false;
            const char escape = rest_[0];
            rest_.remove_prefix(1);
            if (auto at = std::string_view("\"\\/bfnrt").find(escape);
                at != std::string_view::npos) {
                if (value) value->push_back("\"\\/\b\f\n\r\t"[at]);
                continue;
            }
            if (escape != 'u') return false;
            auto unit = code_unit();
            if (!unit || (*unit >= 0xDC00 && *unit <= 0xDFFF)) return false;
            std::u16string units(1, *unit);
            if (*unit >= 0xD800 && *unit <= 0xDBFF) {
                auto low = take("\\u") ? code_unit() : std::nullopt;
                if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
                units.push_back(*low);
            }
            if (value) *value += os::wtf8_from_utf16(units);
        }
    }

    // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
    bool number() {
        take('-');
        if (!take('0')) {
            if (rest_.empty() || rest_[0] < '1' || rest_[0] > '9') return false;
            skip_digits();
        }
        if (take('.') && !skip_digits()) return false;
        if (take('e') || take('E')) {
            if (!take('+')) take('-');
            if (!skip_digits()) return false;
        }
        return true;
    }

private:
    bool skip_digits() {
        std::size_t n = 0;
        while (n < rest_.size() && is_digit(rest_[n]))
            ++n;
        rest_.remove_prefix(n);
        return n > 0;
    }

    // Four hexadecimal digits.
    std::optional<char16_t> code_unit() {
        if (rest_.size() < 4) return std::nullopt;
        char16_t unit = 0;
        for (char c : rest_.substr(0, 4)) {
            int digit = is_digit(c)              ? c - '0'
                        : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                        : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                 : -1;
            if (digit < 0) return std::nullopt;
            unit = static_cast<char16_t>(unit * 16 + digit);
        }
        rest_.remove_prefix(4);
        return unit;
    }

    std::string_view rest_;
};

} // namespace

std::optional<std::string> json_string_member(std::string_view json, std::string_view key) {
    Cursor in(json);
    std::vector<char> closers; // the closing bracket of each open object or array, innermost last
    std::optional<std::string> found;
    in.skip_space();
    if (!in.take('{')) return std::nullopt;
    closers.push_back('}');
    bool empty_so_far = true; // nothing in the innermost container yet
    for (;;) {
        // A member or an element, or the end of a container still empty.
        in.skip_space();
        if (empty_so_far && in.take(closers.back())) {
            closers.pop_back();
        } else {
            bool wanted = false; // this value is the top-level member `key`
            if (closers.back() == '}') {
                std::string name;
                if (!in.take('"') || !in.string(&name)) return std::nullopt;
                in.skip_space();
                if (!in.take(':')) return std::nullopt;
                in.skip_space();
                wanted = closers.size() == 1 && name == key;
            }
            if (wanted) found.reset();
            const char closer = in.take('{') ? '}' : in.take('[') ? ']' : 0;
            if (closer) {
                closers.push_back(closer);
                empty_so_far = true;
                continue;
            }
            if (in.take('"')) {
                std::string value;
                if (!in.string(wanted ? &value : nullptr)) return std::nullopt;
                if (wanted) found = std::move(value);
            } else if (!in.take("true") && !in.take("false") && !in.take("null") && !in.number()) {
                return std::nullopt;
            }
        }
        // After a value: the next one, or the end of containers.
        for (;;) {
            in.skip_space();
            if (closers.empty()) return in.at_end() ? found : std::nullopt;
            if (in.take(',')) break;
            if (!in.take(closers.back())) return std::nullopt;
            closers.pop_back();
        }
        empty_so_far = false;
    }
}

} // namespace service
