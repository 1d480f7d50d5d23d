#include "service/package.h"
#include "support/support.h"

#include <gtest/gtest.h>

namespace {

// The launcher runs from X/tools/launcher; each case lays out folders (ending in "/") and files
// around it, and names the expected package root and package folder relative to X.
struct Case {
    const char* name;
    std::vector<std::string> entries;
    std::optional<std::string> root;
    std::optional<std::string> package;
};

const Case cases[] = {
    {"game beside the launcher wins over clientupdate",
     {"tools/launcher/game/", "tools/launcher/clientupdate/game/"},
     "tools/launcher",
     "tools/launcher/game"},
    {"only game beside the launcher",
     {"tools/launcher/game/"},
     std::nullopt,
     "tools/launcher/game"},
    {"clientupdate in the launcher folder",
     {"tools/launcher/clientupdate/game/", "clientupdate/game/"},
     "tools/launcher",
     "tools/launcher/clientupdate/game"},
    {"walks up two levels", {"tools/launcher/", "clientupdate/game/"}, "", "clientupdate/game"},
    {"the nearest ancestor wins",
     {"tools/clientupdate/game/", "clientupdate/game/"},
     "tools",
     "tools/clientupdate/game"},
    {"a file named game does not count",
     {"tools/launcher/game", "clientupdate/game/"},
     "",
     "clientupdate/game"},
    {"clientupdate without game does not count",
     {"tools/launcher/clientupdate/", "tools/clientupdate/game", "clientupdate/game/"},
     "",
     "clientupdate/game"},
    {"nothing anywhere", {"tools/launcher/"}, std::nullopt, std::nullopt},
};

TEST(PackageLocation, SearchesBesideTheLauncherThenUpwards) {
    for (const auto& c : cases) {
        test::TempFolder x;
        for (const auto& entry : c.entries) {
            if (entry.ends_with('/'))
                x.make_folder(entry);
            else
                x.write(entry, "");
        }
        auto launcher = x.path("tools/launcher");
        auto in_x = [&](const std::optional<std::string>& relative) -> std::optional<std::string> {
            if (!relative) return std::nullopt;
            return relative->empty() ? x.root() : x.path(*relative);
        };
        EXPECT_EQ(service::find_package_root(launcher), in_x(c.root)) << c.name;
        EXPECT_EQ(service::resolve_package_dir(launcher), in_x(c.package)) << c.name;
    }
}

TEST(PackageLocation, AddedAndRemovedPackagesAreSeenAtTheNextCall) {
    test::TempFolder x;
    auto launcher = x.path("launcher");
    x.make_folder("launcher");
    EXPECT_EQ(service::resolve_package_dir(launcher), std::nullopt);
    x.make_folder("clientupdate/game");
    EXPECT_EQ(service::resolve_package_dir(launcher), x.path("clientupdate/game"));
    x.make_folder("launcher/game");
    EXPECT_EQ(service::resolve_package_dir(launcher), x.path("launcher/game"));

    std::filesystem::remove(test::fs_path(x.path("launcher/game")));
    EXPECT_EQ(service::resolve_package_dir(launcher), x.path("clientupdate/game"));
    std::filesystem::remove_all(test::fs_path(x.path("clientupdate")));
    EXPECT_EQ(service::resolve_package_dir(launcher), std::nullopt);
    EXPECT_EQ(service::find_package_root(launcher), std::nullopt);
}

TEST(PackageLocation, NoLauncherFolderMeansNoPackage) {
    EXPECT_EQ(service::find_package_root(std::nullopt), std::nullopt);
    EXPECT_EQ(service::resolve_package_dir(std::nullopt), std::nullopt);
}

// The folder of the running program, this test, wherever the current folder is.
TEST(PackageLocation, TheRunningLauncherIsTheFolderOfItsExecutable) {
    test::TempFolder elsewhere;
    const auto started_in = std::filesystem::current_path();
    std::filesystem::current_path(test::fs_path(elsewhere.root()));
    auto folder = service::running_launcher_folder();
    std::filesystem::current_path(started_in);
    ASSERT_TRUE(folder);
    EXPECT_TRUE(std::filesystem::is_regular_file(test::fs_path(*folder) /
                                                 test::fs_path(VALDORO_TEST_EXECUTABLE)))
        << *folder;
}

} // namespace
