#include "expected/expected.h"
#include "service/client_update.h"
#include "service/package.h"
#include "support/posix_faults.h"
#include "support/support.h"
#include "support/system_call_override.h"
#include "support/update_world.h"
#include "support/web_server.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// The update child (support/update_child.cpp), its output on a pipe.
class UpdateChild {
public:
    UpdateChild(const std::string& launcher, const std::string& mirror, const std::string& key) {
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, ends[0]);
        std::string program = VALDORO_UPDATE_CHILD;
        std::vector<char*> argv{program.data(), const_cast<char*>(launcher.c_str()),
                                const_cast<char*>(mirror.c_str()), const_cast<char*>(key.c_str()),
                                nullptr};
        EXPECT_EQ(::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        output_ = ends[0];
    }
    UpdateChild(const UpdateChild&) = delete;
    UpdateChild& operator=(const UpdateChild&) = delete;
    ~UpdateChild() {
        if (pid_ > 0) kill();
        ::close(output_);
    }

    // Whether the child printed `line` within the time.
    bool said(std::string_view line, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (heard_.find(std::string(line) + "\n") != std::string::npos) return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left <= 0ms) return false;
            pollfd ready{output_, POLLIN, 0};
            if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
            char buffer[256];
            const auto n = ::read(output_, buffer, sizeof buffer);
            if (n <= 0) return false;
            heard_.append(buffer, static_cast<std::size_t>(n));
        }
    }

    void kill() {
        ::kill(pid_, SIGKILL);
        ::waitpid(std::exchange(pid_, -1), nullptr, 0);
    }

    // Its exit status; killed when it takes longer than the time.
    int exit_status(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        kill();
        return -1;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string heard_;
};

TEST(ClientUpdateKilled, AKillAtAnyMomentLeavesOnePackageWholeAndTheNextRunCompletes) {
    test::TempFolder x;
    test::ScopedEnvironment data{"XDG_DATA_HOME", x.path("data")};
    test::WebServer server;
    test::SigningKey key;
    test::PackageFiles before, after;
    for (std::uint32_t i = 0; i < 60; ++i) {
        const auto name = "models/m" + std::to_string(i) + ".dff";
        before[name] = test::bytes_of(i, 64 << 10);
        after[name] = i % 4 == 0 ? before[name] : test::bytes_of(500 + i, 80 << 10);
    }
    // Four big files, which the slowed server sends at its rate once the socket's buffers are
    // full (small files go at once), and twenty small ones.
    for (std::uint32_t i = 0; i < 4; ++i)
        after["models/big" + std::to_string(i) + ".img"] = test::bytes_of(800 + i, 2 << 20);
    for (std::uint32_t i = 0; i < 20; ++i)
        after["maps/new" + std::to_string(i) + ".ipl"] = test::bytes_of(900 + i, 40 << 10);
    for (const auto& [path, content] : before)
        x.write("clientupdate/game/" + path, content);
    x.write("clientupdate/manifest.json", service::write_manifest(test::manifest_of(before, 0)));
    test::publish(server, key, after, test::manifest_of(after, 1));
    x.make_folder("launcher");
    const auto launcher = x.path("launcher");

    auto in_use = [&] {
        auto folder = service::resolve_package_dir(launcher, key.public_key());
        return test::digests(folder ? test::files_below(*folder) : test::PackageFiles{});
    };
    // A kill while fetching (the fetch slowed to about a second), or the given time after the
    // last file was fetched, while the new package is built, flushed and switched to (which
    // takes some tens of milliseconds here).
    struct Moment {
        std::chrono::milliseconds after;
        bool once_fetched;
    };
    const Moment moments[] = {{50ms, false}, {300ms, false}, {600ms, false}, {900ms, false},
                              {0ms, true},   {2ms, true},    {5ms, true},    {10ms, true},
                              {20ms, true},  {35ms, true},   {50ms, true},   {75ms, true},
                              {100ms, true}};
    for (const auto& moment : moments) {
        SCOPED_TRACE(std::to_string(moment.after.count()) + " ms" +
                     (moment.once_fetched ? " after the fetch" : " into the fetch"));
        {
            UpdateChild child(launcher, server.url("", "slow/1m"), key.public_line());
            if (moment.once_fetched) {
                ASSERT_TRUE(child.said("finishing", 30s));
            }
            std::this_thread::sleep_for(moment.after);
            child.kill();
        }
        const auto left = in_use();
        EXPECT_TRUE(left == test::digests(before) || left == test::digests(after));
        UpdateChild next(launcher, server.url(""), key.public_line());
        EXPECT_EQ(next.exit_status(60s), 0);
        EXPECT_EQ(in_use(), test::digests(after));
        for (const char* leftover : {"clientupdate/packages", "clientupdate/current",
                                     "clientupdate/download", "clientupdate/latest.manifest.json"})
            std::filesystem::remove_all(test::fs_path(x.path(leftover)));
        ASSERT_EQ(in_use(), test::digests(before));
    }
}

using ClientUpdateOnPosix = test::UpdateWorld;

TEST_F(ClientUpdateOnPosix, UpdatesGoToThePlayersOwnFolderWhenTheLaunchersIsNotWritable) {
    ship(test::shipped_files());
    if (!test::set_immutable(x.path("clientupdate"), true)) GTEST_SKIP() << "no chattr +i here";
    const auto next = test::next_files();
    test::publish(server, key, next, test::manifest_of(next, 1));
    auto applied = service::apply_update(pending_update(), source(), launcher());
    test::set_immutable(x.path("clientupdate"), false);
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_EQ(package_in_use(), x.path("data/valdoro/clientupdate/packages/1"));
    EXPECT_EQ(files_in_use(), test::digests(next));
    EXPECT_FALSE(x.exists("clientupdate/packages"));
}

TEST_F(ClientUpdateOnPosix, AnUpdateThatDoesNotFitSaysHowMuchRoomItLacksAndFetchesNothing) {
    // The launcher's own update folder on a disk of 4 MiB, the shipped package on it as well.
    x.make_folder("clientupdate");
    test::SmallDisk disk(x.path("clientupdate"), 4 << 20);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    const auto huge = test::bytes_of(77, 6 << 20);
    publish_one_more("models/huge.img", huge);
    auto applied = service::apply_update(pending_update(), source(), launcher());
    ASSERT_FALSE(applied);
    const std::string start = "Недостаточно места на диске: нужно ещё ";
    const std::string end = " МБ. Можно играть с текущим клиентом.";
    ASSERT_TRUE(applied.error().starts_with(start) && applied.error().ends_with(end))
        << applied.error();
    const auto missing = std::stoi(
        applied.error().substr(start.size(), applied.error().size() - start.size() - end.size()));
    // 6 MiB to fetch, the disk's 4 MiB less the shipped package's 1.3 MiB free.
    EXPECT_GE(missing, 3);
    EXPECT_LE(missing, 4);
    EXPECT_TRUE(object_requests(huge).empty());
    EXPECT_EQ(files_in_use(), test::digests(test::shipped_files()));
}

// Closing the window while the built package's flush takes seconds on a slow disk: the update
// answers within half a second, the package in use stays the previous one, and the next update
// completes.
TEST_F(ClientUpdateOnPosix, AStopIsAnsweredPromptlyDuringASlowFlush) {
    const auto next = publish_one_more("models/new.dff", test::bytes_of(501, 300000));
    auto update = pending_update();
    std::mutex mutex;
    std::condition_variable changed;
    bool flushing = false;
    std::atomic<int> flushes_in_flight = 0;
    {
        test::SystemCallOverride syncfs(&os::posix::SystemCalls::syncfs, [&](auto& real, int fd) {
            ++flushes_in_flight;
            {
                std::lock_guard lock(mutex);
                flushing = true;
                changed.notify_all();
            }
            std::this_thread::sleep_for(2s);
            const int done = real(fd);
            --flushes_in_flight;
            return done;
        });
        std::stop_source stop;
        std::optional<Expected<void, service::Message>> applied;
        std::chrono::steady_clock::time_point asked;
        std::jthread updating([&] {
            auto done = service::apply_update(update, source(), launcher(), {{}, stop.get_token()});
            std::lock_guard lock(mutex);
            applied = std::move(done);
            changed.notify_all();
        });
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 30s, [&] { return flushing; }));
        asked = std::chrono::steady_clock::now();
        stop.request_stop();
        ASSERT_TRUE(changed.wait_for(lock, 30s, [&] { return applied.has_value(); }));
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 500ms);
        ASSERT_FALSE(*applied);
        EXPECT_EQ(applied->error(), service::stopped_message);
        EXPECT_EQ(files_in_use(), test::digests(test::shipped_files()));
        // The flush given up ends on its own before the system call is put back.
        lock.unlock();
        for (int i = 0; i < 600 && flushes_in_flight > 0; ++i)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ(flushes_in_flight, 0);
    }
    auto resumed = service::apply_update(pending_update(), source(), launcher());
    ASSERT_TRUE(resumed) << resumed.error();
    EXPECT_EQ(files_in_use(), test::digests(next));
}

} // namespace
