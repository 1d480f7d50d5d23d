// What the launcher does when a system call fails, is interrupted or does part of its work: made
// to happen through the POSIX back end's system-call table, so it runs on every machine, root or
// not, next to the real-disk cases of deploy_posix_test.
#include "os/os.h"
#include "os/system_calls.h"
#include "service/deploy.h"
#include "service/settings.h"
#include "support/deploy_world.h"
#include "support/support.h"
#include "support/system_call_override.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace {

using os::posix::SystemCalls;

class SystemCallFaults : public test::DeployWorld {
protected:
    static std::string error_text(int code) { return os::error_text(os::Error{code}); }
};

std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return bytes;
}

// Every call of these is interrupted once before it runs, and every write and kernel copy does at
// most a few bytes: the files must still arrive whole.
TEST_F(SystemCallFaults, InterruptedAndShortCallsStillCopyEveryByte) {
    struct Case {
        const char* name;
        bool kernel_copy;
    } cases[] = {{"kernel copy", true}, {"read and write", false}};
    for (const auto& c : cases) {
        test::TempFolder y;
        test::SettingsBase settings_base(y.path("config"));
        y.write("gta/gta_sa.exe", "MZ game");
        test::install_game_stub(y.path("gta"), y.path("launch.record"));
        const auto big = pattern(300 << 10);
        y.write("launcher/game/models/big.img", big);
        y.write("launcher/game/samp.dll", "client dll");
        y.write("gta/samp.dll", "stock");

        bool interrupt = true;
        auto interrupted = [&] {
            interrupt = !interrupt;
            if (!interrupt) errno = EINTR;
            return !interrupt;
        };
        test::SystemCallOverride open(&SystemCalls::open, [&](auto& real, auto... args) {
            return interrupted() ? -1 : real(args...);
        });
        test::SystemCallOverride read(
            &SystemCalls::read, [&](auto& real, int fd, void* b, size_t n) -> ssize_t {
                return interrupted() ? -1 : real(fd, b, std::min<size_t>(n, 4093));
            });
        test::SystemCallOverride write(
            &SystemCalls::write, [&](auto& real, int fd, const void* b, size_t n) -> ssize_t {
                return interrupted() ? -1 : real(fd, b, std::min<size_t>(n, 7));
            });
        test::SystemCallOverride copy(
            &SystemCalls::copy_file_range, [&](auto& real, int from, int to, size_t n) -> ssize_t {
                if (!c.kernel_copy) return errno = ENOSYS, -1;
                return interrupted() ? -1 : real(from, to, std::min<size_t>(n, 5000));
            });
        test::SystemCallOverride fsync(
            &SystemCalls::fsync, [&](auto& real, int fd) { return interrupted() ? -1 : real(fd); });

        auto result = service::deploy_and_launch(y.path("gta"), y.path("launcher"));
        ASSERT_TRUE(result) << c.name << ": " << result.error();
        EXPECT_TRUE(y.read("gta/models/big.img") == big) << c.name;
        EXPECT_EQ(y.read("gta/samp.dll"), "client dll") << c.name;
        EXPECT_EQ(y.read("gta/samp.dll.valdoro-backup"), "stock") << c.name;
        EXPECT_EQ(y.read("config/Valdoro/launcher.json"),
                  "{\"gamePath\":\"" + y.path("gta") + "\"}")
            << c.name;
    }
}

// A failure anywhere on the way of one file over a target that exists: the play fails with the
// system's text and its code (the sentence about rights only where the system refused for want of
// them; a file in use says so and what to do), starts nothing and saves nothing; the target is as
// it was or whole, and no temporary file is left anywhere. A file the game folder lacks fails the
// same way.
TEST_F(SystemCallFaults, AFailedStepFailsThePlayAndLeavesEveryTargetOldOrWhole) {
    using Installed = std::vector<std::shared_ptr<void>>;
    auto fail = [](int code) { return [code](auto&, auto...) { return errno = code, -1; }; };
    enum class Told { copy, copy_and_rights, in_use };
    struct Fault {
        const char* name;
        int code;
        Told told;
        std::function<Installed()> install;
    };
    const Fault faults[] = {
        {"no room for the data", ENOSPC, Told::copy,
         [&] {
             return Installed{
                 test::override_system_call(&SystemCalls::write, fail(ENOSPC)),
                 // so that the package's files go through write() as well
                 test::override_system_call(&SystemCalls::copy_file_range, fail(ENOSYS))};
         }},
        {"no room for the kernel's copy", ENOSPC, Told::copy,
         [&] {
             return Installed{
                 test::override_system_call(&SystemCalls::copy_file_range, fail(ENOSPC))};
         }},
        {"the flush fails", EIO, Told::copy,
         [&] {
             return Installed{test::override_system_call(&SystemCalls::fsync, fail(EIO)),
                              test::override_system_call(&SystemCalls::syncfs, fail(EIO))};
         }},
        {"too many open files", EMFILE, Told::copy,
         [&] {
             return Installed{test::override_system_call(&SystemCalls::mkostemp, fail(EMFILE))};
         }},
        {"closing reports the quota exceeded", EDQUOT, Told::copy,
         [&] {
             return Installed{
                 test::override_system_call(&SystemCalls::close, [](auto& real, int fd) {
                     real(fd);
                     return errno = EDQUOT, -1;
                 })};
         }},
        {"a read-only file system", EROFS, Told::copy,
         [&] {
             return Installed{test::override_system_call(&SystemCalls::mkostemp, fail(EROFS))};
         }},
        {"no temporary file may be made", EACCES, Told::copy_and_rights,
         [&] {
             return Installed{test::override_system_call(&SystemCalls::mkostemp, fail(EACCES))};
         }},
        {"the mode cannot be set", EPERM, Told::copy_and_rights,
         [&] { return Installed{test::override_system_call(&SystemCalls::fchmod, fail(EPERM))}; }},
        {"the rename is refused across file systems", EXDEV, Told::copy,
         [&] { return Installed{test::override_system_call(&SystemCalls::rename, fail(EXDEV))}; }},
        {"the rename is refused, as in a sticky folder", EPERM, Told::copy_and_rights,
         [&] { return Installed{test::override_system_call(&SystemCalls::rename, fail(EPERM))}; }},
        {"the target is a running program", ETXTBSY, Told::in_use,
         [&] {
             return Installed{test::override_system_call(&SystemCalls::rename, fail(ETXTBSY))};
         }},
        // The package's side: more rights for the game folder would not help.
        {"the package's file may not be read", EACCES, Told::copy,
         [&] {
             return Installed{test::override_system_call(
                 &SystemCalls::open, [](auto& real, const char* path, int flags, mode_t mode) {
                     return std::string_view(path).find("/launcher/game/") != std::string::npos
                                ? (errno = EACCES, -1)
                                : real(path, flags, mode);
                 })};
         }},
    };
    const std::string fresh = "new content of another size";
    for (const auto& fault : faults) {
        for (const bool target_there : {true, false}) {
            const std::string label =
                std::string(fault.name) + (target_there ? ", over a target" : ", a new file");
            test::TempFolder y;
            test::SettingsBase settings_base(y.path("config"));
            y.write("gta/gta_sa.exe", "MZ game");
            test::install_game_stub(y.path("gta"), y.path("launch.record"));
            y.write("launcher/game/old.bin", fresh);
            if (target_there) y.write("gta/old.bin", "old content");
            y.write("config/Valdoro/launcher.json", R"({"gamePath":"/earlier"})");
            Expected<void, service::Message> result;
            {
                auto installed = fault.install();
                result = test::without_game(
                    service::deploy_and_launch(y.path("gta"), y.path("launcher")));
            }
            ASSERT_FALSE(result) << label << ": the old file would pass for the new one";
            const auto expected =
                fault.told == Told::in_use
                    ? "файл \"old.bin\" занят другой программой — возможно, игра уже запущена. "
                      "Закройте её и нажмите «Играть» снова."
                    : "копирование \"old.bin\": " + error_text(fault.code) +
                          (fault.told == Told::copy_and_rights ? " Нет прав на запись в папку игры."
                                                               : "");
            EXPECT_EQ(result.error(), expected) << label;
            if (y.exists("gta/old.bin")) {
                const auto found = y.read("gta/old.bin");
                EXPECT_TRUE(found == fresh || (target_there && found == "old content"))
                    << label << ": " << found;
            }
            EXPECT_EQ(service::load_game_path(), "/earlier") << label;
            EXPECT_FALSE(y.exists("launch.record")) << label;
            for (const auto& entry : y.tree())
                EXPECT_EQ(entry.find(".valdoro-tmp"), std::string::npos) << label << ": " << entry;
        }
    }
}

// Refused for want of rights on the package's side is no matter of the game folder's rights:
// the system's text alone. A folder the game folder refuses to take says so as well.
TEST_F(SystemCallFaults, ThePackageThatCannotBeListedGivesTheSystemTextAlone) {
    x.write("launcher/game/samp.dll", "client dll");
    {
        test::SystemCallOverride opendir(&SystemCalls::opendir, [](auto& real, const char* path) {
            return std::string_view(path).ends_with("/game") ? (errno = EACCES, nullptr)
                                                             : real(path);
        });
        auto result = deploy();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), error_text(EACCES));
    }
    {
        test::SystemCallOverride readdir(&SystemCalls::readdir,
                                         [](auto&, DIR*) { return errno = EIO, nullptr; });
        auto result = deploy();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), error_text(EIO));
    }
    EXPECT_FALSE(x.exists("config/Valdoro/launcher.json"));
    {
        test::SystemCallOverride mkdir(
            &SystemCalls::mkdir, [](auto&, const char*, mode_t) { return errno = EACCES, -1; });
        x.write("launcher/game/cleo/mod.cs", "mod");
        auto result = deploy();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "копирование \"cleo\": " + error_text(EACCES) +
                                      " Нет прав на запись в папку игры.");
    }
}

// The data of every file reach the disk before the file takes its name, so a power cut cannot
// leave an empty file under the right name; the package's files share their flushes, and the
// stock samp.dll's backup is on the disk before the package's samp.dll replaces it.
TEST_F(SystemCallFaults, FilesAreWrittenInBatchesFlushedThenRenamedThenTheFoldersFlushed) {
    x.write("launcher/game/samp.dll", "client dll");
    x.write("launcher/game/data/a.dat", "a");
    x.write("gta/samp.dll", "stock");
    std::vector<std::string> steps;
    // Paths below the test's folder, the unique part of a temporary name left out.
    auto shown = [&](std::string path) {
        path = path.substr(path.find(x.root()) == 0 ? x.root().size() + 1 : 0);
        if (auto mark = path.find("/.valdoro-tmp-"); mark != std::string::npos)
            path = path.substr(0, mark) + " (temporary)";
        return path;
    };
    auto named = [&](int fd) {
        char link[64], path[4096] = {};
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        ssize_t n = ::readlink(link, path, sizeof path - 1);
        return shown(std::string(path, n > 0 ? static_cast<std::size_t>(n) : 0));
    };
    test::SystemCallOverride make(&SystemCalls::mkostemp, [&](auto& real, char* name, int flags) {
        int fd = real(name, flags);
        steps.push_back("write " + shown(name));
        return fd;
    });
    test::SystemCallOverride fsync(&SystemCalls::fsync, [&](auto& real, int fd) {
        steps.push_back("flush " + named(fd));
        return real(fd);
    });
    test::SystemCallOverride syncfs(&SystemCalls::syncfs, [&](auto& real, int fd) {
        steps.push_back("flush the file system");
        return real(fd);
    });
    test::SystemCallOverride rename(&SystemCalls::rename,
                                    [&](auto& real, const char* from, const char* to) {
                                        steps.push_back("rename to " + shown(to));
                                        return real(from, to);
                                    });
    ASSERT_TRUE(deploy());
    const std::vector<std::string> expected = {
        "write gta (temporary)",
        "flush gta (temporary)",
        "rename to gta/samp.dll.valdoro-backup",
        "flush gta",
        "write gta (temporary)",
        "write gta/data (temporary)",
        "flush the file system",
        "rename to gta/samp.dll",
        "rename to gta/data/a.dat",
        "flush the file system",
        "write config/Valdoro (temporary)",
        "flush config/Valdoro (temporary)",
        "rename to config/Valdoro/launcher.json",
        "flush config/Valdoro",
    };
    EXPECT_EQ(steps, expected);
}

// A package of several batches: while one batch is flushed and renamed the next is written, yet
// no file takes its name before a flush that came after its writing, whichever thread runs what.
TEST_F(SystemCallFaults, EveryFileOfEveryBatchIsFlushedBeforeItTakesItsName) {
    for (int i = 0; i < 600; ++i)
        x.write("launcher/game/data/f" + std::to_string(i) + ".cfg",
                "content " + std::to_string(i));
    std::mutex mutex;
    std::vector<std::string> steps;
    auto record = [&](std::string step) {
        std::lock_guard lock(mutex);
        steps.push_back(std::move(step));
    };
    // Each target's temporary, by the rename that placed it.
    std::map<std::string, std::string> temporary_of;
    test::SystemCallOverride make(&SystemCalls::mkostemp, [&](auto& real, char* name, int flags) {
        int fd = real(name, flags);
        record("write " + std::string(name));
        return fd;
    });
    test::SystemCallOverride syncfs(&SystemCalls::syncfs, [&](auto& real, int fd) {
        int done = real(fd);
        record("flush");
        return done;
    });
    test::SystemCallOverride rename(&SystemCalls::rename,
                                    [&](auto& real, const char* from, const char* to) {
                                        record("rename " + std::string(to));
                                        std::lock_guard lock(mutex);
                                        temporary_of[to] = from;
                                        return real(from, to);
                                    });
    ASSERT_TRUE(deploy());
    int renamed = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (!steps[i].starts_with("rename " + x.path("gta/data/"))) continue;
        ++renamed;
        auto written = std::ranges::find(steps, "write " + temporary_of[steps[i].substr(7)]);
        ASSERT_NE(written, steps.end()) << steps[i];
        EXPECT_NE(std::find(written, steps.begin() + static_cast<std::ptrdiff_t>(i), "flush"),
                  steps.begin() + static_cast<std::ptrdiff_t>(i))
            << steps[i] << " before its flush";
    }
    EXPECT_EQ(renamed, 600);
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(x.read("gta/data/f" + std::to_string(i) + ".cfg"),
                  "content " + std::to_string(i));
}

// The flush of one batch fails while the next is being written: the batches before it stay in
// place, its files and the next one's never take their names (their old files stay as they were),
// nothing is left behind, and the play ends with the system's text and saves nothing.
TEST_F(SystemCallFaults, AFailedFlushOfOneBatchKeepsTheBatchesBeforeItAndLeavesNothingBehind) {
    auto name = [](int i) { return "data/f" + std::to_string(i) + ".cfg"; };
    for (int i = 0; i < 600; ++i) {
        x.write("launcher/game/" + name(i), "content " + std::to_string(i));
        // Half of them there already, older.
        if (i % 2) x.write("gta/" + name(i), "old " + std::to_string(i));
    }
    std::atomic<int> flushes = 0;
    test::SystemCallOverride syncfs(&SystemCalls::syncfs, [&](auto& real, int fd) {
        return ++flushes == 2 ? (errno = EIO, -1) : real(fd);
    });
    auto result = deploy();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "копирование \"data\": " + error_text(EIO));
    int placed = 0;
    for (int i = 0; i < 600; ++i) {
        auto path = "gta/" + name(i);
        if (x.exists(path) && x.read(path) == "content " + std::to_string(i)) {
            ++placed;
            continue;
        }
        if (i % 2)
            EXPECT_EQ(x.read(path), "old " + std::to_string(i)) << path;
        else
            EXPECT_FALSE(x.exists(path)) << path;
    }
    EXPECT_EQ(placed, 256) << "the first batch alone";
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    EXPECT_FALSE(service::load_game_path());
    EXPECT_FALSE(x.exists("launch.record"));
}

// One rename of a batch refused: the others take their places, that target keeps its old
// content, and the play fails naming it.
TEST_F(SystemCallFaults, ARefusedRenameInABatchKeepsThatTargetPlacesTheOthersAndFails) {
    x.write("launcher/game/a.dat", "new a");
    x.write("launcher/game/b.dat", "new b, longer");
    x.write("launcher/game/c.dat", "new c");
    x.write("gta/b.dat", "old b");
    test::SystemCallOverride rename(
        &SystemCalls::rename, [](auto& real, const char* from, const char* to) {
            return std::string_view(to).ends_with("/b.dat") ? (errno = EXDEV, -1) : real(from, to);
        });
    auto result = deploy();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "копирование \"b.dat\": " + error_text(EXDEV));
    EXPECT_EQ(x.read("gta/a.dat"), "new a");
    EXPECT_EQ(x.read("gta/b.dat"), "old b");
    EXPECT_EQ(x.read("gta/c.dat"), "new c");
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    EXPECT_FALSE(service::load_game_path());
}

// What a crash left behind is swept when the launcher next writes in that folder; a file that
// another launcher is writing at that moment (it holds a lock on it) stays.
TEST_F(SystemCallFaults, LeftoversAreSweptButAFileBeingWrittenStays) {
    x.write("launcher/game/data/a.dat", "a");
    x.write("gta/samp.dll.valdoro-tmp-k3Jx9q", "abandoned");
    x.write("gta/data/a.dat.valdoro-tmp-Qw81zz", "abandoned too");
    x.write("config/Valdoro/launcher.json.valdoro-tmp-0aB1cD", "{\"gamePath\":");
    x.write("gta/samp.dll.valdoro-tmp-Busy01", "being written");
    x.write("gta/notes.valdoro-tmp", "not ours: no unique part");
    int busy = ::open(x.path("gta/samp.dll.valdoro-tmp-Busy01").c_str(), O_RDONLY);
    ASSERT_GE(busy, 0);
    ASSERT_EQ(::flock(busy, LOCK_EX), 0);

    ASSERT_TRUE(deploy());
    ::close(busy);
    EXPECT_EQ(temporaries(), std::vector<std::string>{"gta/samp.dll.valdoro-tmp-Busy01"});
    EXPECT_TRUE(x.exists("gta/notes.valdoro-tmp"));
}

} // namespace

namespace {

// A package file rewritten while it is copied is copied again once; one that keeps changing fails
// the play rather than leave a mix of its versions, of the size later plays would trust.
TEST_F(SystemCallFaults, ASourceThatChangesWhileItIsCopiedIsCopiedAgainOnceThenRefused) {
    for (const int rewrites : {1, 2}) {
        test::TempFolder y;
        test::SettingsBase settings_base(y.path("config"));
        y.write("gta/gta_sa.exe", "MZ game");
        test::install_game_stub(y.path("gta"), y.path("launch.record"));
        y.write("launcher/game/data/big.bin", pattern(64 << 10));
        y.write("gta/data/big.bin", "old");
        int copies = 0;
        test::SystemCallOverride copy(
            &SystemCalls::copy_file_range, [&](auto& real, int from, int to, size_t n) -> ssize_t {
                if (copies++ < rewrites) {
                    // Another program writes the package's file meanwhile.
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    y.write("launcher/game/data/big.bin", pattern(64 << 10) + "more");
                }
                return real(from, to, n);
            });
        auto result = service::deploy_and_launch(y.path("gta"), y.path("launcher"));
        if (rewrites == 1) {
            ASSERT_TRUE(result) << result.error();
            EXPECT_TRUE(y.read("gta/data/big.bin") == pattern(64 << 10) + "more");
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(),
                      "копирование \"data\": файл пакета изменился во время копирования");
            EXPECT_EQ(y.read("gta/data/big.bin"), "old");
        }
        for (const auto& entry : y.tree())
            EXPECT_EQ(entry.find(".valdoro-tmp"), std::string::npos) << entry;
    }
}

// Another launcher's sweep at the moment a temporary is renamed: the temporary is still held, so
// the sweep leaves it, and it takes its name.
TEST_F(SystemCallFaults, ASweepRacingARenameLeavesTheTemporaryItsPlace) {
    x.write("launcher/game/samp.dll", "client dll");
    x.write("launcher/game/data/a.dat", "a");
    x.write("gta/samp.dll", "stock, older");
    int swept = 0;
    test::SystemCallOverride rename(&SystemCalls::rename,
                                    [&](auto& real, const char* from, const char* to) {
                                        if (std::string_view(to).starts_with(game())) {
                                            os::sweep_leftovers(*os::parent(from));
                                            ++swept;
                                        }
                                        return real(from, to);
                                    });
    auto result = deploy();
    ASSERT_TRUE(result) << result.error();
    EXPECT_GE(swept, 2);
    EXPECT_EQ(x.read("gta/samp.dll"), "client dll");
    EXPECT_EQ(x.read("gta/data/a.dat"), "a");
}

using Clock = std::chrono::steady_clock;

// A stop asked for while the work is somewhere slow: how long until it answers, and its answer.
struct Stopped {
    Clock::duration waited;
    Expected<void, service::Message> result;
};

template <class SlowPart>
Stopped stop_during(const std::string& game, const std::string& launcher, SlowPart& reached) {
    std::stop_source stop;
    service::FileWork work{{}, stop.get_token()};
    std::optional<Expected<void, service::Message>> result;
    std::mutex mutex;
    std::condition_variable answered;
    std::thread worker([&] {
        auto done = service::deploy_and_launch(game, launcher, work);
        std::lock_guard lock(mutex);
        result = test::without_game(std::move(done));
        answered.notify_all();
    });
    reached.wait();
    const auto asked = Clock::now();
    stop.request_stop();
    std::unique_lock lock(mutex);
    answered.wait_for(lock, std::chrono::seconds(60), [&] { return result.has_value(); });
    const auto waited = Clock::now() - asked;
    lock.unlock();
    worker.join();
    return {waited, *result};
}

// Set once by the slow part when the work gets there.
class Reached {
public:
    void now() {
        std::lock_guard lock(mutex_);
        reached_ = true;
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(60), [&] { return reached_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool reached_ = false;
};

// Closing the window while the package's 20,000 entries are walked on a slow disk, or while a
// batch's flush of the whole volume takes seconds: the work answers within half a second, every
// target is as it was or whole and no temporary file is left.
TEST_F(SystemCallFaults, AStopIsAnsweredPromptlyDuringTheWalkAndDuringASlowFlush) {
    for (int i = 0; i < 20000; ++i)
        x.write("launcher/game/data/d" + std::to_string(i % 40) + "/f" + std::to_string(i), "x");
    {
        Reached walking;
        test::SystemCallOverride stat(
            &SystemCalls::stat, [&](auto& real, const char* path, struct stat* status) {
                // A cold disk: each look at an entry waits for it.
                if (std::string_view(path).find("/launcher/game/data/") != std::string::npos) {
                    walking.now();
                    std::this_thread::sleep_for(std::chrono::microseconds(500));
                }
                return real(path, status);
            });
        auto stopped = stop_during(game(), x.path("launcher"), walking);
        ASSERT_FALSE(stopped.result);
        EXPECT_EQ(stopped.result.error(), service::stopped_message);
        EXPECT_LT(stopped.waited, std::chrono::milliseconds(500));
        EXPECT_FALSE(x.exists("gta/data")) << "nothing is written before the walk ends";
    }

    std::filesystem::remove_all(test::fs_path(x.path("launcher/game/data")));
    for (int i = 0; i < 300; ++i) {
        x.write("launcher/game/cfg/f" + std::to_string(i), "new " + std::to_string(i));
        if (i % 2) x.write("gta/cfg/f" + std::to_string(i), "old " + std::to_string(i));
    }
    Reached flushing;
    std::atomic<int> flushes_in_flight = 0;
    test::SystemCallOverride syncfs(&SystemCalls::syncfs, [&](auto& real, int fd) {
        ++flushes_in_flight;
        flushing.now();
        // A disk that writes slowly: the flush of the volume takes seconds, whatever we do.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        int done = real(fd);
        --flushes_in_flight;
        return done;
    });
    auto stopped = stop_during(game(), x.path("launcher"), flushing);
    ASSERT_FALSE(stopped.result);
    EXPECT_EQ(stopped.result.error(), service::stopped_message);
    EXPECT_LT(stopped.waited, std::chrono::milliseconds(500));
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    for (int i = 0; i < 300; ++i) {
        const auto path = "gta/cfg/f" + std::to_string(i);
        if (!x.exists(path)) continue;
        const auto found = x.read(path);
        EXPECT_TRUE(found == "new " + std::to_string(i) || found == "old " + std::to_string(i))
            << path << ": " << found;
    }
    EXPECT_FALSE(service::load_game_path());
    // The flush given up ends on its own, and puts nothing more in place.
    for (int i = 0; i < 600 && flushes_in_flight > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(flushes_in_flight, 0);
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

// The whole is shown only once every file has its name; while the last writes reach the disk
// the work says so.
TEST_F(SystemCallFaults, ProgressReachesTheWholeOnlyOnceEveryFileIsPlaced) {
    for (int i = 0; i < 300; ++i)
        x.write("launcher/game/data/f" + std::to_string(i), pattern(1000 + i));
    std::atomic<int> placed = 0;
    test::SystemCallOverride rename(&SystemCalls::rename,
                                    [&](auto& real, const char* from, const char* to) {
                                        int done = real(from, to);
                                        if (done == 0) ++placed;
                                        return done;
                                    });
    struct Seen {
        service::Progress progress;
        int placed;
    };
    std::vector<Seen> seen;
    service::FileWork work{[&](const service::Progress& p) {
                               seen.push_back({p, placed.load()});
                           },
                           {}};
    ASSERT_TRUE(service::deploy_and_launch(game(), x.path("launcher"), work));
    ASSERT_FALSE(seen.empty());
    for (const auto& s : seen) {
        if (s.progress.bytes_done == s.progress.bytes_total) {
            EXPECT_EQ(s.placed, 300) << "the whole shown before every file was placed";
        }
    }
    EXPECT_TRUE(std::ranges::any_of(
        seen, [](const Seen& s) { return s.progress.stage == service::Stage::finishing; }));
    EXPECT_EQ(seen.back().progress.bytes_done, seen.back().progress.bytes_total);
    EXPECT_EQ(seen.back().progress.stage, service::Stage::copying);
}

} // namespace
