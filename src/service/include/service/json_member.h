#pragma once
// One string member read from a JSON text, without building the whole document.

#include <optional>
#include <string>
#include <string_view>

namespace service {

// The string member `key` of the object that `json` holds, when `json` is exactly one JSON text
// (RFC 8259, only whitespace around it) and that text is an object; the last member of that name
// counts, and a last one that is not a string gives nothing. Every byte counts: a NUL is a byte
// like any other (and so an error), never the end of the text. Numbers are only checked for their
// syntax, so any number is accepted, also one beyond a double's range; nesting may be of any
// depth. `json` must be valid UTF-8: bytes inside strings are taken as they are.
std::optional<std::string> json_string_member(std::string_view json, std::string_view key);

} // namespace service
