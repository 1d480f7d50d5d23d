#include "service/settings.h"
#include "support/support.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

class Settings : public testing::Test {
protected:
    std::string file() const { return base.path("Valdoro/launcher.json"); }
    void write_file(const std::string& content) const {
        base.write("Valdoro/launcher.json", content);
    }
    std::string read_file() const { return base.read("Valdoro/launcher.json"); }

    test::TempFolder base;
    test::SettingsBase settings_base{base.root()};
};

TEST_F(Settings, LivesInValdoroUnderTheSettingsBase) {
#ifdef _WIN32
    EXPECT_EQ(service::settings_path(), base.root() + "\\Valdoro\\launcher.json");
#else
    EXPECT_EQ(service::settings_path(), base.root() + "/Valdoro/launcher.json");
#endif
}

TEST_F(Settings, NoBaseMeansNoFileAndNothingWritten) {
    test::SettingsBase none(std::nullopt);
    EXPECT_EQ(service::settings_path(), std::nullopt);
    EXPECT_EQ(service::load_game_path(), std::nullopt);
    service::save_game_path("D:\\Games\\GTA San Andreas");
    EXPECT_TRUE(base.tree().empty());
}

TEST_F(Settings, WritesTheCompactFormAndReadsItBack) {
    struct Case {
        std::string folder;
        std::string content;
    } cases[] = {
        {R"(D:\Games\GTA San Andreas)", R"({"gamePath":"D:\\Games\\GTA San Andreas"})"},
        {R"(D:\Games\)", R"({"gamePath":"D:\\Games\\"})"},
        {"D:/Games/GTA", R"({"gamePath":"D:/Games/GTA"})"},
        {"/home/игрок/GTA San Andreas", R"({"gamePath":"/home/игрок/GTA San Andreas"})"},
        {"say \"hi\"", R"({"gamePath":"say \"hi\""})"},
        {std::string("\b\t\n\f\r\x01\x1f\x7f", 8), R"({"gamePath":"\b\t\n\f\r\u0001\u001f)"
                                                   "\x7f\"}"},
        {"", R"({"gamePath":""})"},
    };
    for (const auto& c : cases) {
        service::save_game_path(c.folder);
        EXPECT_EQ(read_file(), c.content);
        EXPECT_EQ(service::load_game_path(), c.folder);
    }
}

TEST_F(Settings, ReadsAnyObjectWithAStringGamePath) {
    struct Case {
        std::string content;
        std::string folder;
    } cases[] = {
        {" \t\r\n{\"gamePath\":\"C:\\\\GTA\"} \n", "C:\\GTA"},
        {R"({"theme":"dark","gamePath":"C:/GTA","n":[1,2]})", "C:/GTA"},
        {R"({"gamePath":"\u0041\/\u0418"})", "A/И"},
        {R"({"gamePath":"\ud83c\udfae"})", "\xF0\x9F\x8E\xAE"},
        {R"({"game\u0050ath":"\u00C9\u00e9\"\\\b\f\n\r\t"})", "\u00C9\u00e9\"\\\b\f\n\r\t"},
        {R"({"gamePath":"C:\u0000/GTA"})", "C:\0/GTA"s},
        {R"({"x":[-0,0.5e+3,-12.25E-2,true,false,null,{},[],""],"gamePath":"C:/GTA"})", "C:/GTA"},
        {R"({"gamePath":"  padded  "})", "  padded  "},
        {R"({"big":1E400,"gamePath":"C:/GTA","small":-1e-400,"long":)" + std::string(400, '9') +
             "}",
         "C:/GTA"},
        {R"({"gamePath":"first","gamePath":"C:/last"})", "C:/last"},
        {R"({"nested":{"gamePath":"C:/inner"},"gamePath":"C:/outer","list":[{"gamePath":1}]})",
         "C:/outer"},
        {R"({"gamePath":"C:/GTA","deep":)" + std::string(100000, '[') + std::string(100000, ']') +
             "}",
         "C:/GTA"},
    };
    for (const auto& c : cases) {
        write_file(c.content);
        EXPECT_EQ(service::load_game_path(), c.folder) << c.content;
    }
}

TEST_F(Settings, AnythingElseReadsAsNothingSaved) {
    const std::string cases[] = {
        "",
        "   ",
        "\xEF\xBB\xBF{\"gamePath\":\"C:\\\\GTA\"}",
        R"({"gamePath":"C:/GTA"}{"gamePath":"D:/GTA"})",
        R"({"gamePath":"C:/GTA"} x)",
        R"({"gamePath":null})",
        R"({"gamePath":5})",
        R"({"gamePath":["C:/GTA"]})",
        R"({"gamePath":{"path":"C:/GTA"}})",
        R"({"gamepath":"C:/GTA"})",
        R"(["C:/GTA"])",
        R"("C:/GTA")",
        "null",
        R"({"gamePath":"C:/GTA",})",
        R"({'gamePath':'C:/GTA'})",
        "{\"gamePath\":\"C:/\xFF\"}",
        "{\"gamePath\":\"C:/GTA\"}\xFF",
        R"({"gamePath":"\ud800"})",
        R"({"gamePath":"\udc00"})",
        R"({"gamePath":"\ud800\u0041"})",
        R"({"gamePath":"\u00G0"})",
        R"({"gamePath":"\x41"})",
        "{\"gamePath\":\"a\tb\"}",
        "\v{\"gamePath\":\"C:/GTA\"}",
        "{\"gamePath\":\"C:/GTA\"}\0\0garbage"s,
        "{\"gamePath\":\"C:/GTA\0\"}"s,
        R"({"gamePath":"C:/GTA","gamePath":null})",
        R"({"gamePath":"C:/GTA","x":[1,2})",
        R"({"gamePath":"C:/GTA","x":[1,]})",
        R"({"gamePath":"C:/GTA","x":01})",
        R"({"gamePath":"C:/GTA","x":1.})",
        R"({"gamePath":"C:/GTA","x":-})",
        R"({"gamePath":"C:/GTA","x":1e})",
        R"({"gamePath":"C:/GTA","x":+1})",
        R"({"gamePath":"C:/GTA","x":.5})",
        R"({"gamePath":"C:/GTA","x":tru})",
        R"({"gamePath":"C:/GTA","x":True})",
        R"({"gamePath":"C:/GTA"]})",
        R"({"gamePath":"C:/GTA","x":[}]})",
        R"({"gamePath" "C:/GTA"})",
        R"({gamePath:"C:/GTA"})",
        R"({"gamePath":"C:/GTA","x":{"a"}})",
        R"({"gamePath":"C:/GTA",)" + std::string(1000, '[') + "]}",
        R"({"gamePath":"C:/GTA"} // comment)",
        "{\"gamePath\":\"C:/GTA\"",
        "{",
        "}",
    };
    for (const auto& content : cases) {
        write_file(content);
        EXPECT_EQ(service::load_game_path(), std::nullopt) << content;
        EXPECT_EQ(read_file(), content) << "reading must not touch the file";
    }
}

TEST_F(Settings, MissingFileOrAFolderInItsPlaceReadsAsNothing) {
    EXPECT_EQ(service::load_game_path(), std::nullopt);
    base.make_folder("Valdoro/launcher.json");
    EXPECT_EQ(service::load_game_path(), std::nullopt);
}

TEST_F(Settings, SavingKeepsOnlyGamePath) {
    write_file(R"({"theme":"dark","gamePath":"C:/old"})");
    service::save_game_path("C:/new");
    EXPECT_EQ(read_file(), R"({"gamePath":"C:/new"})");
}

TEST_F(Settings, FirstSaveCreatesTheFoldersAndLeavesNoTemporaryFile) {
    test::TempFolder outer;
    test::SettingsBase elsewhere(outer.path("not/yet/there"));
    service::save_game_path("C:/GTA");
    EXPECT_EQ(outer.tree(), (std::vector<std::string>{"not/", "not/yet/", "not/yet/there/",
                                                      "not/yet/there/Valdoro/",
                                                      "not/yet/there/Valdoro/launcher.json"}));
    EXPECT_EQ(service::load_game_path(), "C:/GTA");
}

TEST_F(Settings, AFileNamedValdoroMakesSavingFailSilently) {
    base.write("Valdoro", "not a folder");
    service::save_game_path("C:/GTA");
    EXPECT_EQ(base.read("Valdoro"), "not a folder");
    EXPECT_EQ(service::load_game_path(), std::nullopt);
}

TEST_F(Settings, AFileFarTooBigForAFolderPathReadsAsNothingSaved) {
    const std::string fits =
        R"({"padding":")" + std::string(1000 << 10, 'x') + R"(","gamePath":"C:/GTA"})";
    write_file(fits);
    EXPECT_EQ(service::load_game_path(), "C:/GTA");
    write_file(R"({"gamePath":"C:/GTA","padding":")" + std::string(100 << 20, 'x') + R"("})");
    EXPECT_EQ(service::load_game_path(), std::nullopt);
    service::save_game_path("C:/new");
    EXPECT_EQ(read_file(), R"({"gamePath":"C:/new"})");
}

} // namespace
