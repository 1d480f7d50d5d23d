#include "host/argument_decoding.h"

#include <charconv>

namespace host {

namespace {

// A floating-point number the way those texts show it: shortest round-trip digits, never an
// exponent, and always a decimal point ("2.0", "0.0000001", "1000000000000000000000.0").
std::string float_text(double value) {
    char buffer[400];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
    std::string text(buffer, end);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::string what_it_is(const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
    case Type::null:
        return "null";
    case Type::boolean:
        return "boolean `" + std::string(value.get<bool>() ? "true" : "false") + "`";
    case Type::number_integer:
        return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Type::number_unsigned:
        return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Type::number_float:
        return "floating point `" + float_text(value.get<double>()) + "`";
    case Type::string:
        return "string " + value.dump();
    case Type::array:
        return "sequence";
    case Type::object:
        return "map";
    case Type::binary:
        return "byte array";
    case Type::discarded:
        break;
    }
    return "unit value";
}

} // namespace

std::string describe_mismatch(const nlohmann::json& value, std::string_view expected) {
    return "invalid type: " + what_it_is(value) + ", expected " + std::string(expected);
}

Expected<std::string, std::string>
read_string_argument(const nlohmann::json& args, std::string_view command, std::string_view key) {
    auto member = args.is_object() ? args.find(key) : args.end();
    if (!args.is_object() || member == args.end())
        return unexpected("command " + std::string(command) + " missing required key " +
                          std::string(key));
    if (!member->is_string())
        return unexpected("invalid args `" + std::string(key) + "` for command `" +
                          std::string(command) + "`: " + describe_mismatch(*member, "a string"));
    return member->get<std::string>();
}

} // namespace host
