#include "expected/expected.h"
#include "service/client_update.h"
#include "service/deploy.h"
#include "service/package.h"
#include "support/support.h"
#include "support/update_world.h"
#include "support/web_server.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace {

using test::PackageFiles;

constexpr std::string_view can_play = "Можно играть с текущим клиентом.";

std::uint64_t bytes_of_files(const PackageFiles& files, const std::set<std::string>& paths) {
    std::uint64_t bytes = 0;
    for (const auto& path : paths)
        bytes += files.at(path).size();
    return bytes;
}

using ClientUpdate = test::UpdateWorld;
using test::next_files;
using test::shipped_files;

TEST_F(ClientUpdate, PublishedPackageIsFetchedSwitchedAndDeployedByteForByte) {
    ship(shipped_files());
    // The game folder holds what the shipped package put there, and a file of the player's.
    x.write("gta/gta_sa.exe", "MZ");
    x.write("gta/screens/mine.png", "player's own");
    ASSERT_TRUE(service::deploy_package(x.path("clientupdate/game"), x.path("gta")));
    const auto next = next_files();
    test::publish(server, key, next, test::manifest_of(next, 1));

    auto checked = service::check_update(source(), launcher(), {});
    ASSERT_TRUE(checked) << checked.error();
    ASSERT_TRUE(checked->pending);
    const std::set<std::string> changed{"models/part1.dff", "models/part5.dff", "samp.dll",
                                        "maps/new/district.ipl"};
    EXPECT_EQ(checked->pending->version, 1u);
    EXPECT_EQ(checked->pending->files_to_fetch, changed.size());
    EXPECT_EQ(checked->pending->bytes_to_fetch, bytes_of_files(next, changed));
    ASSERT_EQ(checked->news.size(), 1u);
    EXPECT_EQ(checked->news[0].title, "Новая версия 1");

    std::vector<service::Progress> reports;
    service::FileWork work{[&](const service::Progress& p) { reports.push_back(p); }, {}};
    auto applied = service::apply_update(*checked->pending, source(), launcher(), work);
    ASSERT_TRUE(applied) << applied.error();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().bytes_done, checked->pending->bytes_to_fetch);
    EXPECT_EQ(reports.back().bytes_total, checked->pending->bytes_to_fetch);
    EXPECT_EQ(reports.back().stage, service::Stage::finishing);

    EXPECT_EQ(package_in_use(), x.path("clientupdate/packages/1"));
    EXPECT_EQ(files_in_use(), test::digests(next));
    // The shipped package is never written.
    EXPECT_EQ(test::digests(test::files_below(x.path("clientupdate/game"))),
              test::digests(shipped_files()));

    ASSERT_TRUE(service::deploy_package(*package_in_use(), x.path("gta")));
    auto game = test::digests(test::files_below(x.path("gta")));
    auto expected = test::digests(next);
    // A file the new package drops stays in the game folder, as do the player's own.
    expected["data/handling.cfg"] = test::digests(shipped_files())["data/handling.cfg"];
    expected["screens/mine.png"] = test::digests({{"", "player's own"}})[""];
    expected["gta_sa.exe"] = test::digests({{"", "MZ"}})[""];
    EXPECT_EQ(game, expected);

    auto again = service::check_update(source(), launcher(), {});
    ASSERT_TRUE(again) << again.error();
    EXPECT_FALSE(again->pending);
    auto news = service::stored_update_news(source(), launcher());
    ASSERT_EQ(news.size(), 1u);
    EXPECT_EQ(news[0].title, "Новая версия 1");
    // Nothing but the package in use is kept.
    EXPECT_TRUE(test::files_below(x.path("clientupdate/download")).empty());
}

TEST_F(ClientUpdate, OnlyTheChangedFilesAreFetched) {
    PackageFiles before;
    for (std::uint32_t i = 0; i < 40; ++i)
        before["files/f" + std::to_string(i) + ".bin"] = test::bytes_of(i, 20000 + 1000 * i);
    auto after = before;
    std::set<std::string> changed_objects;
    std::uint64_t changed_bytes = 0;
    for (std::uint32_t i = 0; i < 10; ++i) {
        auto& content = after["files/f" + std::to_string(i * 4) + ".bin"];
        content = test::bytes_of(1000 + i, 15000 + 3000 * i);
        changed_objects.insert(service::object_path(service::sha256(content)));
        changed_bytes += content.size();
    }
    // The shipped package's hashes come from its manifest, or from its files when it has none.
    for (bool with_manifest : {true, false}) {
        SCOPED_TRACE(with_manifest ? "shipped with a manifest" : "shipped without one");
        std::filesystem::remove_all(test::fs_path(x.path("clientupdate")));
        std::filesystem::remove_all(test::fs_path(x.path("data")));
        ship(before, with_manifest ? std::optional<std::uint64_t>(0) : std::nullopt);
        test::publish(server, key, after, test::manifest_of(after, 1));
        const auto requests_before = server.requests().size();
        auto pending = pending_update();
        EXPECT_EQ(pending.bytes_to_fetch, changed_bytes);
        auto applied = service::apply_update(pending, source(), launcher());
        ASSERT_TRUE(applied) << applied.error();
        EXPECT_EQ(files_in_use(), test::digests(after));
        std::set<std::string> objects;
        std::uint64_t body_bytes = 0;
        // The check's two requests, then one for each changed file.
        auto requests = server.requests(requests_before + 2 + changed_objects.size());
        for (auto r = requests.begin() + static_cast<std::ptrdiff_t>(requests_before);
             r != requests.end(); ++r) {
            if (auto at = r->line.find("objects/"); at != std::string::npos) {
                objects.insert(r->line.substr(at, 8 + 3 + 64));
                body_bytes += r->body_bytes;
            }
        }
        EXPECT_EQ(objects, changed_objects);
        EXPECT_EQ(body_bytes, changed_bytes);
    }
}

// A check that cannot be trusted is a quiet note, and the package in use stays as it is.
struct CheckFault {
    std::string name;
    // Publishes (or breaks) what the server offers; the launcher ships shipped_files() with a
    // manifest of version 2.
    std::function<void(const test::WebServer&, const test::SigningKey&)> offer;
    std::string_view fault;
    const char* reason;
};

service::Manifest with_path(std::string path) {
    auto manifest = test::manifest_of(next_files(), 3);
    manifest.files.push_back({std::move(path), 1, service::sha256("x")});
    return manifest;
}

void publish_next(const test::WebServer& server, const test::SigningKey& key,
                  const service::Manifest& manifest) {
    test::publish(server, key, next_files(), manifest);
}

std::vector<CheckFault> check_faults() {
    std::vector<CheckFault> faults{
        {"a server that is not there", {}, "refused", "сервер обновлений недоступен"},
        {"the manifest answered with 500",
         [](const auto& server, const auto& key) {
             publish_next(server, key, test::manifest_of(next_files(), 3));
         },
         "status/500", "ошибкой 500"},
        {"a manifest changed after signing",
         [](const auto& server, const auto& key) {
             publish_next(server, key, test::manifest_of(next_files(), 3));
             auto text = service::write_manifest(test::manifest_of(next_files(), 3));
             text.insert(text.find("\"version\": 3") + 11, "3");
             server.put("manifest.json", text);
         },
         {},
         "подпись обновления не сходится"},
        {"a signature that is no signature",
         [](const auto& server, const auto& key) {
             publish_next(server, key, test::manifest_of(next_files(), 3));
             server.put("manifest.json.minisig", "untrusted comment: x\nnot base64\n");
         },
         {},
         "подпись обновления не читается"},
        {"another key",
         [](const auto& server, const auto&) {
             test::SigningKey other;
             publish_next(server, other, test::manifest_of(next_files(), 3));
         },
         {},
         "обновление подписано чужим ключом"},
        {"an older version than the shipped one",
         [](const auto& server, const auto& key) {
             publish_next(server, key, test::manifest_of(next_files(), 1));
         },
         {},
         "обновление старее установленного клиента"},
        {"an expired manifest",
         [](const auto& server, const auto& key) {
             publish_next(server, key,
                          test::manifest_of(next_files(), 3,
                                            std::chrono::floor<std::chrono::seconds>(
                                                std::chrono::system_clock::now()) -
                                                std::chrono::hours(1)));
         },
         {},
         "срок действия обновления истёк"},
        {"a 20 MiB manifest",
         [](const auto& server, const auto& key) {
             publish_next(server, key, test::manifest_of(next_files(), 3));
             server.put("manifest.json", std::string(20 << 20, ' '));
         },
         {},
         "список файлов обновления слишком велик"},
    };
    for (const char* path :
         {"../escape.dll", "/etc/passwd", "models//a.dff", "./a.dff", "models/./a.dff",
          "models/../../a.dff", "models\\a.dff", "C:/a.dff", "c:a.dff", "CON", "models/aux.txt",
          "lpt1", "models/", "", "models/a.dff.", "models/a ", "SAMP.DLL"}) {
        faults.push_back({"the path \"" + std::string(path) + "\"",
                          [path = std::string(path)](const auto& server, const auto& key) {
                              publish_next(server, key, with_path(path));
                          },
                          {},
                          "список файлов обновления повреждён"});
    }
    faults.push_back({"a NUL in a path",
                      [](const auto& server, const auto& key) {
                          auto text = service::write_manifest(with_path("models/aXb.dff"));
                          text.replace(text.find("aXb"), 3, "a\\u0000b");
                          test::publish_text(server, key, text, 3);
                      },
                      {},
                      "список файлов обновления повреждён"});
    return faults;
}

TEST_F(ClientUpdate, AnUntrustedCheckIsAQuietNoteAndChangesNothing) {
    ship(shipped_files(), 2);
    const auto shipped = x.path("clientupdate/game");
    for (const auto& c : check_faults()) {
        SCOPED_TRACE(c.name);
        if (c.offer) c.offer(server, key);
        auto use = c.fault == "refused" ? refused_source() : source(c.fault);
        auto checked = service::check_update(use, launcher(), {});
        ASSERT_FALSE(checked);
        EXPECT_NE(checked.error().find(c.reason), std::string::npos) << checked.error();
        EXPECT_EQ(package_in_use(), shipped);
        EXPECT_EQ(files_in_use(), test::digests(shipped_files()));
    }
}

// A fetch that fails leaves the package in use whole, says why and that the game can be played.
struct FetchFault {
    const char* name;
    std::function<void(const test::WebServer&)> break_store;
    std::string_view fault;
    const char* reason;
    // How often the damaged file's object is asked for, where that matters.
    std::optional<std::size_t> damaged_fetches{};
};

TEST_F(ClientUpdate, AFailedFetchLeavesThePreviousPackageInUse) {
    const auto next = next_files();
    const auto& damaged = next.at("models/part5.dff");
    const FetchFault faults[] = {
        {"a server that is not there", {}, "refused", "сервер обновлений недоступен"},
        {"an object missing",
         [&](const auto& server) {
             std::filesystem::remove(
                 test::fs_path(server.file_path(service::object_path(service::sha256(damaged)))));
         },
         {},
         "нет нужного файла (ошибка 404)"},
        {"objects answered with 500", {}, "status/500", "ошибкой 500"},
        {"a server that stalls", {}, "stall", "сервер обновлений не ответил вовремя"},
        {"an object that is not what the manifest says",
         [&](const auto& server) {
             server.put(service::object_path(service::sha256(damaged)),
                        test::bytes_of(999, damaged.size()));
         },
         {},
         "файл \"models/part5.dff\" пришёл с сервера обновлений повреждённым",
         2},
    };
    ship(shipped_files());
    const auto shipped = x.path("clientupdate/game");
    for (const auto& c : faults) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(test::fs_path(x.path("clientupdate/download")));
        test::publish(server, key, next, test::manifest_of(next, 1));
        auto pending = pending_update();
        if (c.break_store) c.break_store(server);
        auto use = c.fault == "refused" ? refused_source() : source(c.fault);
        const auto fetches_before = object_requests(damaged).size();
        const auto started = std::chrono::steady_clock::now();
        auto applied = service::apply_update(pending, use, launcher());
        ASSERT_FALSE(applied);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
        EXPECT_NE(applied.error().find(c.reason), std::string::npos) << applied.error();
        EXPECT_TRUE(applied.error().ends_with(can_play)) << applied.error();
        EXPECT_EQ(package_in_use(), shipped);
        EXPECT_EQ(files_in_use(), test::digests(shipped_files()));
        EXPECT_FALSE(x.exists("clientupdate/packages/1"));
        EXPECT_FALSE(x.exists("clientupdate/current"));
        if (c.damaged_fetches) {
            EXPECT_EQ(object_requests(damaged, fetches_before + *c.damaged_fetches).size() -
                          fetches_before,
                      *c.damaged_fetches);
        }
    }
    // A wrong object is given up, and nothing of it is kept.
    EXPECT_FALSE(x.exists("clientupdate/download/" + service::to_hex(service::sha256(damaged))));
    EXPECT_FALSE(std::filesystem::exists(test::fs_path(part_of(damaged))));
}

TEST_F(ClientUpdate, ACutFetchGoesOnFromWhereItStopped) {
    const auto big = test::bytes_of(300, 1 << 20);
    const auto next = publish_one_more("models/big.dff", big);
    auto pending = pending_update();
    auto cut = service::apply_update(pending, source("cut/400000"), launcher());
    ASSERT_FALSE(cut);
    EXPECT_NE(cut.error().find("связь с сервером обновлений оборвалась"), std::string::npos)
        << cut.error();
    EXPECT_TRUE(cut.error().ends_with(can_play));
    EXPECT_EQ(files_in_use(), test::digests(shipped_files()));
    const auto part = part_of(big);
    ASSERT_TRUE(std::filesystem::exists(test::fs_path(part)));
    const auto kept = std::filesystem::file_size(test::fs_path(part));
    EXPECT_GT(kept, 100000u);
    EXPECT_LT(kept, big.size());

    auto again = pending_update();
    EXPECT_EQ(again.bytes_to_fetch, big.size() - kept);
    auto resumed = service::apply_update(again, source(), launcher());
    ASSERT_TRUE(resumed) << resumed.error();
    EXPECT_EQ(files_in_use(), test::digests(next));
    // The cut request, then the one that resumed.
    auto requests = object_requests(big, 2);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().range, "bytes=" + std::to_string(kept) + "-");
    EXPECT_EQ(requests.back().body_bytes, big.size() - kept);
}

TEST_F(ClientUpdate, AStoppedFetchEndsAtOnceAndKeepsItsBytes) {
    const auto big = test::bytes_of(400, 4 << 20);
    const auto next = publish_one_more("models/big.dff", big);
    auto pending = pending_update();
    std::stop_source stop;
    std::atomic<std::uint64_t> fetched = 0;
    service::FileWork work{[&](const service::Progress& p) { fetched = p.bytes_done; },
                           stop.get_token()};
    std::optional<Expected<void, service::Message>> applied;
    std::chrono::steady_clock::time_point stopped;
    {
        std::jthread update(
            [&] { applied = service::apply_update(pending, source("slow/2m"), launcher(), work); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (fetched < 200000 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stopped = std::chrono::steady_clock::now();
        stop.request_stop();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(2));
    ASSERT_TRUE(applied);
    ASSERT_FALSE(*applied);
    EXPECT_EQ(applied->error(), service::stopped_message);
    EXPECT_EQ(files_in_use(), test::digests(shipped_files()));
    const auto part = part_of(big);
    const auto kept = std::filesystem::file_size(test::fs_path(part));
    EXPECT_GE(kept, 200000u);
    auto resumed = service::apply_update(pending_update(), source(), launcher());
    ASSERT_TRUE(resumed) << resumed.error();
    EXPECT_EQ(files_in_use(), test::digests(next));
    EXPECT_EQ(object_requests(big, 2).back().range, "bytes=" + std::to_string(kept) + "-");
}

// A package of an update counts only while it is whole and its manifest checks out.
TEST_F(ClientUpdate, OnlyAWholeVerifiedUpdateIsUsed) {
    const auto next = next_files();
    const struct {
        const char* name;
        std::function<void(const test::TempFolder&)> damage;
    } damages[] = {
        {"current names a version that is not there",
         [](const auto& x) { x.write("clientupdate/current", "7"); }},
        {"current is no version", [](const auto& x) { x.write("clientupdate/current", "1a"); }},
        {"a file of the package is missing",
         [](const auto& x) {
             std::filesystem::remove(test::fs_path(x.path("clientupdate/packages/1/samp.dll")));
         }},
        {"a file of the package is cut short",
         [](const auto& x) {
             std::filesystem::resize_file(test::fs_path(x.path("clientupdate/packages/1/samp.dll")),
                                          10);
         }},
        {"the manifest was changed",
         [](const auto& x) {
             auto text = x.read("clientupdate/packages/1.manifest.json");
             x.write("clientupdate/packages/1.manifest.json", text + " ");
         }},
        {"the signature is missing",
         [](const auto& x) {
             std::filesystem::remove(
                 test::fs_path(x.path("clientupdate/packages/1.manifest.json.minisig")));
         }},
    };
    ship(shipped_files());
    test::publish(server, key, next, test::manifest_of(next, 1));
    for (const auto& d : damages) {
        SCOPED_TRACE(d.name);
        auto applied = service::apply_update(pending_update(), source(), launcher());
        ASSERT_TRUE(applied) << applied.error();
        ASSERT_EQ(package_in_use(), x.path("clientupdate/packages/1"));
        d.damage(x);
        EXPECT_EQ(package_in_use(), x.path("clientupdate/game"));
        std::filesystem::remove_all(test::fs_path(x.path("clientupdate/packages")));
        std::filesystem::remove(test::fs_path(x.path("clientupdate/current")));
    }
    // Without the server team's key no update counts.
    ASSERT_TRUE(service::apply_update(pending_update(), source(), launcher()));
    EXPECT_EQ(service::resolve_package_dir(launcher(), std::nullopt), x.path("clientupdate/game"));
}

TEST(ProfileUpdateSource, ComesFromTheProfilesUpdateMemberOnly) {
    test::SigningKey key;
    const auto with = [&](const std::string& update) {
        return service::profile_update_source(service::read_profile(
            "{\"name\": \"Valdoro\"" + (update.empty() ? "" : ", \"update\": " + update) + "}"));
    };
    EXPECT_FALSE(with(""));
    auto source = with("{\"urls\": [\"https://a.example/u/\", \"https://b.example/\"], "
                       "\"publicKey\": \"" +
                       key.public_line() + "\"}");
    ASSERT_TRUE(source);
    EXPECT_EQ(source->urls,
              (std::vector<std::string>{"https://a.example/u/", "https://b.example/"}));
    EXPECT_EQ(source->key.key, key.public_key().key);
    EXPECT_EQ(source->key.id, key.public_key().id);
    // A key that is none gives no source rather than one nothing checks out with.
    EXPECT_FALSE(with("{\"urls\": [\"https://a.example/\"], \"publicKey\": \"RWxyz\"}"));
}

} // namespace
