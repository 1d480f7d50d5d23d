#include "host/argument_decoding.h"

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::json;

// The value as the page's JSON text gives it, and how the mismatch is put.
struct Mismatch {
    const char* json;
    const char* description;
};

TEST(ArgumentDecoding, DescribesEveryKindOfValueThatIsNotAString) {
    const Mismatch cases[] = {
        {"null", "invalid type: null, expected a string"},
        {"true", "invalid type: boolean `true`, expected a string"},
        {"false", "invalid type: boolean `false`, expected a string"},
        {"0", "invalid type: integer `0`, expected a string"},
        {"5", "invalid type: integer `5`, expected a string"},
        {"-5", "invalid type: integer `-5`, expected a string"},
        {"18446744073709551615", "invalid type: integer `18446744073709551615`, expected a string"},
        {"-9223372036854775808", "invalid type: integer `-9223372036854775808`, expected a string"},
        {"1.5", "invalid type: floating point `1.5`, expected a string"},
        {"2.0", "invalid type: floating point `2.0`, expected a string"},
        {"-0.0", "invalid type: floating point `-0.0`, expected a string"},
        {"0.1", "invalid type: floating point `0.1`, expected a string"},
        {"1e21", "invalid type: floating point `1000000000000000000000.0`, expected a string"},
        {"1e-7", "invalid type: floating point `0.0000001`, expected a string"},
        {"[]", "invalid type: sequence, expected a string"},
        {"[\"C:\\\\Games\"]", "invalid type: sequence, expected a string"},
        {"{}", "invalid type: map, expected a string"},
        {"{\"path\":\"x\"}", "invalid type: map, expected a string"},
        {"\"x\"", "invalid type: string \"x\", expected a string"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::describe_mismatch(Json::parse(c.json), "a string"), c.description)
            << c.json;
}

TEST(ArgumentDecoding, ReadsTheStringUnchanged) {
    for (const char* text : {"", " D:\\Games\\GTA San Andreas\\ ", "/home/игрок/gta", "a\nb"}) {
        auto value = host::read_string_argument({{"gameDir", text}, {"other", 1}},
                                                "deploy_and_launch", "gameDir");
        ASSERT_TRUE(value) << value.error();
        EXPECT_EQ(*value, text);
    }
}

TEST(ArgumentDecoding, AMissingKeyIsMissingWhateverTheArgumentsAre) {
    const char* missing = "command deploy_and_launch missing required key gameDir";
    for (const char* args : {"{}", "{\"gamedir\":\"x\"}", "{\"GameDir\":\"x\"}", "null", "[]",
                             "[\"x\"]", "\"gameDir\"", "7"}) {
        auto value = host::read_string_argument(Json::parse(args), "deploy_and_launch", "gameDir");
        ASSERT_FALSE(value) << args;
        EXPECT_EQ(value.error(), missing) << args;
    }
}

} // namespace
