#include "os/os.h"
#include "os/package_files.h"
#include "support/support.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

TEST(GrowingFile, GoesOnAtItsEndAndTellsWhatItHeldAlready) {
    test::TempFolder x;
    const auto path = x.path("object.part");
    {
        auto file = os::GrowingFile::open(path);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->size(), 0u);
        ASSERT_TRUE(file->append("first "));
        file->start_writeback();
        ASSERT_TRUE(file->close());
    }
    std::string seen;
    auto file = os::GrowingFile::open(path, [&](std::string_view bytes) { seen += bytes; });
    ASSERT_TRUE(file);
    EXPECT_EQ(seen, "first ");
    EXPECT_EQ(file->size(), 6u);
    ASSERT_TRUE(file->append("second"));
    ASSERT_TRUE(file->close());
    EXPECT_EQ(x.read("object.part"), "first second");

    auto again = os::GrowingFile::open(path);
    ASSERT_TRUE(again);
    ASSERT_TRUE(again->clear());
    ASSERT_TRUE(again->append("anew"));
    ASSERT_TRUE(again->close());
    EXPECT_EQ(x.read("object.part"), "anew");
    // A folder is no file to grow.
    x.make_folder("folder");
    EXPECT_FALSE(os::GrowingFile::open(x.path("folder")));
}

TEST(PackageFiles, LinksRenamesRemovalsAndFlushes) {
    test::TempFolder x;
    x.write("a/file", "content");
    x.write("a/old", "old");
    ASSERT_TRUE(os::hard_link(x.path("a/file"), x.path("a/link")));
    EXPECT_EQ(x.read("a/link"), "content");
    // Nothing at the link's name is replaced.
    EXPECT_FALSE(os::hard_link(x.path("a/file"), x.path("a/old")));
    EXPECT_EQ(x.read("a/old"), "old");

    ASSERT_TRUE(os::rename_file(x.path("a/link"), x.path("a/old")));
    EXPECT_EQ(x.read("a/old"), "content");
    EXPECT_FALSE(x.exists("a/link"));

    ASSERT_TRUE(os::flush_entries({x.path("a/file"), x.path("a"), x.path("a/old")}));
    EXPECT_FALSE(os::flush_entries({x.path("a/missing")}));

    EXPECT_TRUE(os::remove_file(x.path("a/missing")));
    ASSERT_TRUE(os::remove_file(x.path("a/old")));
    EXPECT_FALSE(x.exists("a/old"));
    // The other name keeps the content.
    EXPECT_EQ(x.read("a/file"), "content");

    x.write("tree/b/c/deep", "1");
    x.write("tree/top", "2");
    std::filesystem::permissions(test::fs_path(x.path("tree/top")),
                                 std::filesystem::perms::owner_read);
    ASSERT_TRUE(os::remove_tree(x.path("tree")));
    EXPECT_FALSE(x.exists("tree"));
    EXPECT_TRUE(os::remove_tree(x.path("tree")));
}

TEST(PackageFiles, ThePlayersDataFolderFollowsTheSystemsConvention) {
    test::TempFolder x;
#ifdef _WIN32
    test::ScopedEnvironment base("LOCALAPPDATA", x.root());
    EXPECT_EQ(os::user_data_folder(), os::join(x.root(), "Valdoro"));
#else
    {
        test::ScopedEnvironment base("XDG_DATA_HOME", x.root());
        EXPECT_EQ(os::user_data_folder(), os::join(x.root(), "valdoro"));
    }
    test::ScopedEnvironment relative("XDG_DATA_HOME", "relative");
    test::ScopedEnvironment home("HOME", x.root());
    EXPECT_EQ(os::user_data_folder(), x.root() + "/.local/share/valdoro");
#endif
}

} // namespace
