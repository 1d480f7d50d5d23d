#include "os/os.h"
#include "service/deploy.h"
#include "support/deploy_world.h"
#include "support/support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>

namespace {

// A file of several comparison blocks whose length is no multiple of one, of bytes that differ
// from block to block.
std::string large_file() {
    std::string bytes((1 << 20) + 3, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 131) ^ (i >> 12));
    return bytes;
}

const std::map<std::string, std::string> package = {
    {"models/gta3.img", large_file()},
    {"samp.dll", "client dll"},
    {"cleo/deep/er/script.cs", "script three folders down"},
    {"empty.txt", ""},
};

std::uint64_t package_bytes() {
    std::uint64_t bytes = 0;
    for (const auto& [name, content] : package)
        bytes += content.size();
    return bytes;
}

// The package at X/launcher/game, and the game folder as a play leaves it.
class Verify : public test::DeployWorld {
protected:
    void SetUp() override {
        DeployWorld::SetUp();
        for (const auto& [name, content] : package) {
            x.write("launcher/game/" + name, content);
            x.write("gta/" + name, content);
        }
    }
    Expected<service::DeployCounts, service::Message> verify() const {
        return service::verify_and_repair(game(), x.path("launcher"), work);
    }
    void expect_game_equals_package(const std::string& label) const {
        for (const auto& [name, content] : package)
            EXPECT_TRUE(x.read("gta/" + name) == content) << label << ": " << name;
        EXPECT_EQ(temporaries(), std::vector<std::string>{}) << label;
    }

    service::FileWork work;
};

TEST_F(Verify, FindsAndRepairsWhatDiffersByContent) {
    const auto big = large_file();
    auto changed = [&](std::size_t at) {
        auto bytes = big;
        bytes[at] = static_cast<char>(~bytes[at]);
        return bytes;
    };
    const std::uint64_t others = package_bytes() - big.size();
    struct Case {
        const char* label;
        const char* name;
        // Nothing: the game folder has no such file.
        std::optional<std::string> in_game;
        std::uint64_t repaired;
        // Bytes compared: exactly, or (for a difference inside the large file) at least the
        // other files' and less than the whole.
        std::optional<std::uint64_t> compared;
    } cases[] = {
        {"all equal", "samp.dll", "client dll", 0, package_bytes()},
        {"first byte changed", "models/gta3.img", changed(0), 1, std::nullopt},
        {"middle byte changed", "models/gta3.img", changed(big.size() / 2), 1, std::nullopt},
        {"last byte changed", "models/gta3.img", changed(big.size() - 1), 1, std::nullopt},
        {"shorter", "samp.dll", "client", 1, package_bytes() - 10},
        {"longer", "samp.dll", "client dll, and more", 1, package_bytes() - 10},
        {"missing in a nested folder", "cleo/deep/er/script.cs", std::nullopt, 1,
         package_bytes() - 25},
        {"missing with its folders", "cleo/deep/er/script.cs", std::nullopt, 1,
         package_bytes() - 25},
    };
    for (const auto& c : cases) {
        if (c.in_game)
            x.write(std::string("gta/") + c.name, *c.in_game);
        else
            std::filesystem::remove(test::fs_path(x.path(std::string("gta/") + c.name)));
        if (std::string(c.label) == "missing with its folders")
            std::filesystem::remove_all(test::fs_path(x.path("gta/cleo")));

        auto result = verify();
        ASSERT_TRUE(result) << c.label << ": " << result.error();
        EXPECT_EQ(result->files, package.size()) << c.label;
        EXPECT_EQ(result->written, c.repaired) << c.label;
        if (c.compared) {
            EXPECT_EQ(result->bytes_compared, *c.compared) << c.label;
        } else {
            EXPECT_GE(result->bytes_compared, others) << c.label;
            EXPECT_LT(result->bytes_compared, package_bytes()) << c.label;
        }
        expect_game_equals_package(c.label);
    }
    EXPECT_FALSE(x.exists("config/Valdoro/launcher.json")) << "nothing is saved";
    EXPECT_FALSE(test::wait_for_launch(record(), std::chrono::milliseconds(300)))
        << "the game is not started";
}

TEST_F(Verify, BacksUpTheStockDllFirstAsAPlayDoes) {
    x.write("gta/samp.dll", "stock dll!");
    auto result = verify();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->written, 1u);
    EXPECT_EQ(x.read("gta/samp.dll.valdoro-backup"), "stock dll!");
    expect_game_equals_package("stock dll");
}

// Files the check cannot replace stay as they are, the others are repaired, and the check fails
// naming the first three and counting the rest, with why the first was not replaced.
TEST_F(Verify, FilesThatCannotBeReplacedAreNamedAndTheOthersRepaired) {
    const std::vector<std::string> kept = {"samp.dll", "cleo/deep/er/script.cs", "empty.txt",
                                           "models/gta3.img"};
    auto read_only = [&](const std::string& name, bool on) {
        std::filesystem::permissions(test::fs_path(x.path("gta/" + name)),
                                     on ? std::filesystem::perms::owner_read
                                        : std::filesystem::perms::owner_all);
    };
    for (const auto& name : kept) {
        x.write("gta/" + name, "the player's own " + name);
        read_only(name, true);
    }
    x.write("launcher/game/data/new.cfg", "a file the game lacks");
    auto result = verify();
    for (const auto& name : kept)
        read_only(name, false);
    ASSERT_FALSE(result);
    // In the file system's order: any three of them named.
    const auto& message = result.error();
    EXPECT_TRUE(message.starts_with("не удалось заменить файлов: 4 (\"")) << message;
    const auto reason = message.find(" и ещё 1); первый: файл \"");
    ASSERT_NE(reason, std::string::npos) << message;
    EXPECT_EQ(std::ranges::count_if(kept,
                                    [&](const std::string& name) {
                                        return message.substr(0, reason).find("\"" + name + "\"") !=
                                               std::string::npos;
                                    }),
              3)
        << message;
    EXPECT_TRUE(message.ends_with("\" помечен «только для чтения». Снимите эту отметку и нажмите "
                                  "«Проверить файлы» снова."))
        << message;
    for (const auto& name : kept)
        EXPECT_EQ(x.read("gta/" + name), "the player's own " + name);
    EXPECT_EQ(x.read("gta/data/new.cfg"), "a file the game lacks");
    EXPECT_EQ(temporaries(), std::vector<std::string>{});

    // One such file: its message alone.
    x.write("gta/empty.txt", "not empty");
    read_only("empty.txt", true);
    result = verify();
    read_only("empty.txt", false);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "файл \"empty.txt\" помечен «только для чтения». Снимите эту отметку "
                              "и нажмите «Проверить файлы» снова.");
}

TEST_F(Verify, AFolderWhereAFileShouldBeFailsWithTheCopyMessage) {
    std::filesystem::remove(test::fs_path(x.path("gta/cleo/deep/er/script.cs")));
    x.write("gta/cleo/deep/er/script.cs/inside.txt", "a folder in the way");
    auto result = verify();
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("копирование \"cleo\": ")) << result.error();
    EXPECT_NE(result.error().find(" (os error "), std::string::npos) << result.error();
    EXPECT_EQ(x.read("gta/cleo/deep/er/script.cs/inside.txt"), "a folder in the way");
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

TEST_F(Verify, RefusesAFolderWithoutTheGameOrAMissingPackageAndTouchesNothing) {
    x.write("gta/samp.dll", "stock dll!");
    const auto before = x.tree();
    auto no_game = service::verify_and_repair(x.path("launcher"), x.path("launcher"));
    ASSERT_FALSE(no_game);
    EXPECT_EQ(no_game.error(), "В папке нет gta_sa.exe");
    auto no_package = service::verify_and_repair(game(), x.path("gta"));
    ASSERT_FALSE(no_package);
    EXPECT_EQ(no_package.error(), "Не найден клиентский пакет clientupdate/game");
    EXPECT_EQ(x.tree(), before);
}

// Never less than before, also where a file larger than a block of the copy is compared up to
// its last byte and then copied whole.
TEST_F(Verify, ReportsBytesComparedOrCopiedOfTheWhole) {
    x.write("gta/samp.dll", "client DLL");
    std::string archive(9 << 20, 'a');
    x.write("launcher/game/models/archive.img", archive);
    archive.back() = 'b';
    x.write("gta/models/archive.img", archive);
    const auto bytes = package_bytes() + archive.size();
    const auto files = package.size() + 1;
    std::vector<service::Progress> seen;
    work.report = [&](const service::Progress& p) { seen.push_back(p); };
    ASSERT_TRUE(verify());
    ASSERT_GE(seen.size(), 3u) << "more than one report for the comparison of the large file";
    for (const auto& p : seen) {
        EXPECT_EQ(p.bytes_total, bytes);
        EXPECT_EQ(p.files_total, files);
        EXPECT_LE(p.bytes_done, p.bytes_total);
    }
    for (std::size_t i = 1; i < seen.size(); ++i)
        ASSERT_GE(seen[i].bytes_done, seen[i - 1].bytes_done) << "report " << i;
    EXPECT_EQ(seen.back().bytes_done, bytes);
    EXPECT_EQ(seen.back().files_done, files);
}

TEST_F(Verify, AStopDuringTheComparisonEndsItAndWritesNothing) {
    auto big = large_file();
    big.back() = static_cast<char>(~big.back());
    x.write("gta/models/gta3.img", big);
    std::stop_source stop;
    work.stop = stop.get_token();
    // Two blocks into the large file.
    work.report = [&](const service::Progress& p) {
        if (p.bytes_done > (200 << 10)) stop.request_stop();
    };
    auto result = verify();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), service::stopped_message);
    EXPECT_TRUE(x.read("gta/models/gta3.img") == big) << "the differing file stays as it was";
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

} // namespace
