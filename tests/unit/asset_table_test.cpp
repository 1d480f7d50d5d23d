#include "host/asset_table.h"
#include "host/content_type.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <set>

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

TEST(AssetTable, HoldsEveryFileOfTheFrontEndByteForByte) {
    const fs::path ui = VALDORO_UI_FOLDER;
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(ui)) {
        if (!entry.is_regular_file()) continue;
        std::string key = "/";
        key += entry.path().lexically_relative(ui).generic_string();
        files.insert(key);
        const auto* asset = host::find_asset(key);
        ASSERT_NE(asset, nullptr) << key;
        auto bytes = host::decompress(*asset);
        ASSERT_TRUE(bytes) << key;
        EXPECT_EQ(bytes->size(), entry.file_size()) << key;
        EXPECT_TRUE(*bytes == read_file(entry.path())) << key << " differs from the file";
    }
    std::set<std::string> keys;
    for (const auto& asset : host::embedded_assets())
        keys.insert(std::string(asset.key));
    EXPECT_EQ(keys, files);
    EXPECT_TRUE(files.contains("/index.html"));
}

TEST(AssetTable, ServesThePageAndItsPicturesWithTheirTypes) {
    // The kinds of file the front end has; a new kind gets its expected type here.
    const std::map<std::string, std::string> expected_types = {{".html", "text/html"},
                                                               {".png", "image/png"}};
    for (const auto& asset : host::embedded_assets()) {
        auto name = std::filesystem::path(asset.key).extension().string();
        auto expected = expected_types.find(name);
        ASSERT_NE(expected, expected_types.end()) << asset.key << ": which type should it have?";
        EXPECT_EQ(asset.content_type, expected->second) << asset.key;
    }
    EXPECT_EQ(host::find_asset("/index.html")->content_type, "text/html");
    for (const char* picture : {"/assets/bg.png", "/assets/hero.png"}) {
        const auto* asset = host::find_asset(picture);
        ASSERT_NE(asset, nullptr) << picture;
        EXPECT_EQ(asset->content_type, "image/png");
        auto bytes = host::decompress(*asset);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes->substr(0, 8), "\x89PNG\r\n\x1a\n") << picture;
    }
}

TEST(AssetTable, APathWithoutTheLeadingSlashFindsTheSameEntry) {
    for (const auto& asset : host::embedded_assets()) {
        EXPECT_EQ(host::find_asset(asset.key), &asset);
        EXPECT_EQ(host::find_asset(asset.key.substr(1)), &asset) << asset.key;
    }
}

TEST(AssetTable, MatchesExactly) {
    for (const char* path :
         {"", "/", "//index.html", "/INDEX.HTML", "/Index.html", "/index.htm", "/index.html/",
          "/index.html ", "/./index.html", "/assets/../index.html", "/assets", "/assets/",
          "assets/BG.png", "/assets/bg.png?x=1", "/assets%2Fbg.png", "\\index.html",
          "/nothing.html"})
        EXPECT_EQ(host::find_asset(path), nullptr) << path;
}

// Brotli has no checksum, so the recorded size is what tells a cut or mismatched stream.
TEST(AssetTable, AStreamOfTheWrongLengthGivesNothing) {
    const auto& page = *host::find_asset("/index.html");
    auto with = [&](std::string_view compressed, std::size_t size) {
        return host::decompress({page.key, compressed, size, page.content_type});
    };
    EXPECT_EQ(with(page.compressed, page.size - 1), std::nullopt);
    EXPECT_EQ(with(page.compressed, page.size + 1), std::nullopt);
    EXPECT_EQ(with(page.compressed.substr(0, page.compressed.size() / 2), page.size), std::nullopt);
    EXPECT_EQ(with({}, page.size), std::nullopt);
}

TEST(ContentType, FollowsTheExtension) {
    struct Case {
        const char* path;
        const char* type;
    };
    const Case cases[] = {
        {"/index.html", "text/html"},
        {"/a/b.HTM", "text/html"},
        {"/assets/bg.png", "image/png"},
        {"/x.PNG", "image/png"},
        {"/style.css", "text/css"},
        {"/app.js", "text/javascript"},
        {"/data.json", "application/json"},
        {"/logo.svg", "image/svg+xml"},
        {"/photo.jpeg", "image/jpeg"},
        {"/font.woff2", "font/woff2"},
        {"/README", "application/octet-stream"},
        {"/archive.tar.gz", "application/octet-stream"},
        {"/dir.png/file", "application/octet-stream"},
        {"/.png", "image/png"},
        {"/name.", "application/octet-stream"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::content_type_for(c.path), c.type) << c.path;
}

} // namespace
