// Deployment against the tools a person would use instead, on the same generated package in
// the same run: the first deploy against `cp -r` followed by `sync` (our deploy makes its files
// durable) and against `cp -r` alone, the longest stall of the window's main loop while the host
// deploys, a repeat against a walk that only reads the attributes of both trees, and a repeat
// after ten files changed size; then the check of the files by content against `cmp -s` over every
// file pair, with nothing to repair and with ten files to repair; and how soon a deploy answers a
// stop asked while a batch's flush is in flight, the flush made to take 2 s through the POSIX
// back end's system-call table, as on a disk that writes slowly. Prints medians and ratios,
// one tab-separated row per figure (what, ours, reference, reference name, ratio, goal), the
// format every benchmark in bench/ prints for `./run bench`; progress goes to standard error.
//
//   deploy_bench [ROUNDS]                     the comparison rows
//   deploy_bench --peak PACKAGE GAME          one deployment, then its peak resident memory in KiB
//   deploy_bench --peak-verify PACKAGE GAME   the same for one check of the files

#include "host/call_queue.h"
#include "host/main_thread_tasks.h"
#include "os/system_calls.h"
#include "service/deploy.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

void write_file(const fs::path& path, std::size_t size, std::mt19937_64& random) {
    fs::create_directories(path.parent_path());
    std::vector<std::uint64_t> block(1 << 13);
    std::ofstream out(path, std::ios::binary);
    for (std::size_t left = size; left > 0;) {
        for (auto& word : block)
            word = random();
        auto n = std::min(left, block.size() * sizeof block[0]);
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
        left -= n;
    }
}

// Shaped like a real client package: one big archive, a few dozen models and textures of a few
// megabytes, and many small scripts and configs in nested folders.
std::vector<fs::path> generate_package(const fs::path& root) {
    std::mt19937_64 random(7777);
    std::vector<fs::path> files;
    auto add = [&](const fs::path& relative, std::size_t size) {
        write_file(root / relative, size, random);
        files.push_back(relative);
    };
    add("models/gta3.img", 120u << 20);
    for (int i = 0; i < 30; ++i)
        add("models/txd/pack" + std::to_string(i) + ".txd", (2u << 20) + random() % (6u << 20));
    std::vector<fs::path> folders{"data"};
    for (int i = 1; i < 40; ++i) {
        auto parent = folders[random() % folders.size()];
        if (std::distance(parent.begin(), parent.end()) >= 5) parent = "data";
        folders.push_back(parent / ("dir" + std::to_string(i)));
    }
    for (int i = 0; i < 1500; ++i)
        add(folders[i % folders.size()] / ("file" + std::to_string(i) + ".cfg"),
            (1u << 10) + random() % (63u << 10));
    return files;
}

double seconds_of(const std::function<void()>& work) {
    auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Processor time, user and system, of this process (RUSAGE_SELF) or of the children it has waited
// for and theirs (RUSAGE_CHILDREN).
double cpu_seconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double cpu_seconds_of(const std::function<void()>& work, int who) {
    const double before = cpu_seconds(who);
    work();
    return cpu_seconds(who) - before;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

void deploy(const fs::path& package, const fs::path& game,
            service::Check check = service::Check::sizes) {
    if (auto deployed = service::deploy_package(package.string(), game.string(), {}, check);
        !deployed) {
        std::fprintf(stderr, "deploy failed: %s\n", deployed.error().c_str());
        std::exit(1);
    }
}

void verify(const fs::path& package, const fs::path& game) {
    deploy(package, game, service::Check::contents);
}

struct Row {
    const char* name;
    double ours, reference;
    const char* reference_name;
    const char* goal;
};

// What starting a command through the shell costs by itself; taken off the reference times so
// that they measure the tool's work alone.
double shell_start_seconds() {
    std::vector<double> times;
    for (int i = 0; i < 20; ++i)
        times.push_back(seconds_of([] { shell("true"); }));
    return median(times);
}

// Runs `ours` and `reference` alternately, `prepare` before each (not timed).
Row compare(const char* name, int rounds, const std::function<void()>& prepare,
            const std::function<void()>& ours, const std::function<void()>& reference,
            const char* reference_name, const char* goal) {
    static const double shell_start = shell_start_seconds();
    std::vector<double> our_times, reference_times;
    for (int i = 0; i < rounds; ++i) {
        prepare();
        our_times.push_back(seconds_of(ours));
        prepare();
        reference_times.push_back(seconds_of(reference) - shell_start);
    }
    return {name, median(our_times), median(reference_times), reference_name, goal};
}

// A shell whose main loop is a 10 ms timer, as a window's loop wakes for its repaints; it
// records the longest time between two of its turns.
class TimedLoop final : public host::Shell {
public:
    void run(host::Session&) override {}
    void quit() override {}
    std::string_view app_origin() const override { return "valdoro://app"; }
    host::Capabilities capabilities() const override { return {}; }
    host::WindowPort& window() override { std::abort(); }
    void emit(const std::string&) override {}
    void show_loading(std::optional<std::string_view>) override {}
    void post_to_main(std::function<void()> task) override { tasks_.post(std::move(task)); }
    void set_timer(std::chrono::milliseconds, std::function<void()>) override {}
    void cancel_timer() override {}
    service::FolderChoice choose_folder() override { return service::FolderChoice(std::nullopt); }
    Expected<void, std::string> open_uri(const std::string&) override {
        return unexpected(std::string("not measured"));
    }

    // Turns until `done`; the longest gap between turns, in seconds.
    double turn_until(const std::function<bool()>& done) {
        double longest = 0;
        auto last = Clock::now();
        while (!done()) {
            tasks_.run_waiting();
            std::this_thread::sleep_until(last + std::chrono::milliseconds(10));
            auto now = Clock::now();
            longest = std::max(longest, std::chrono::duration<double>(now - last).count());
            last = now;
        }
        return longest;
    }

private:
    host::MainThreadTasks tasks_;
};

class Answered final : public host::ReplySink {
public:
    explicit Answered(bool& answered) : answered_(answered) {}
    void send(const std::string&) override { answered_ = true; }

private:
    bool& answered_;
};

// The longest stall of the main loop while the host serves one deploy: as work for its worker,
// or (the reference) on the main thread itself.
double longest_stall(const fs::path& package, const fs::path& game, bool on_worker) {
    TimedLoop loop;
    host::CallQueue queue(
        [&](std::string_view, std::string_view) -> host::Answer {
            if (!on_worker) return deploy(package, game), host::Reply::resolve(nullptr);
            return host::Job([&](const service::FileWork& work) {
                auto deployed = service::deploy_package(package.string(), game.string(), work);
                return deployed ? host::Reply::resolve(nullptr) : host::Reply::reject("failed");
            });
        },
        [](std::string_view) { return false; }, loop);
    bool answered = false;
    queue.submit("deploy", "", std::make_unique<Answered>(answered));
    return loop.turn_until([&] { return answered; });
}

// The flush of a disk that writes slowly: each takes `slow` more, whatever waits for it.
class SlowFlush {
public:
    explicit SlowFlush(std::chrono::milliseconds slow) : real_(os::posix::system_calls().syncfs) {
        os::posix::system_calls().syncfs = [this, slow](int fd) {
            {
                std::lock_guard lock(mutex_);
                ++in_flight_;
                started_ = true;
                changed_.notify_all();
            }
            std::this_thread::sleep_for(slow);
            int done = real_(fd);
            std::lock_guard lock(mutex_);
            --in_flight_;
            changed_.notify_all();
            return done;
        };
    }
    SlowFlush(const SlowFlush&) = delete;
    SlowFlush& operator=(const SlowFlush&) = delete;
    // A flush given up by the deploy still ends on its own; the table is put back after it.
    ~SlowFlush() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return in_flight_ == 0; });
        os::posix::system_calls().syncfs = real_;
    }
    void wait_for_a_flush() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return started_; });
    }

private:
    std::function<int(int)> real_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int in_flight_ = 0;
    bool started_ = false;
};

// From the stop, asked once a batch's flush has begun, to the deploy's answer.
double seconds_to_stop(const fs::path& package, const fs::path& game,
                       std::chrono::milliseconds slow) {
    SlowFlush flush(slow);
    std::stop_source stop;
    service::FileWork work{{}, stop.get_token()};
    Clock::time_point asked;
    std::thread deploying(
        [&] { (void)service::deploy_package(package.string(), game.string(), work); });
    flush.wait_for_a_flush();
    asked = Clock::now();
    stop.request_stop();
    deploying.join();
    return std::chrono::duration<double>(Clock::now() - asked).count();
}

long peak_kib_of_child(const fs::path& self, const char* mode, const fs::path& package,
                       const fs::path& game) {
    auto out = fs::temp_directory_path() / "valdoro-bench-peak.txt";
    shell(quoted(self) + " " + mode + " " + quoted(package) + " " + quoted(game) + " > " +
          quoted(out));
    std::ifstream in(out);
    long kib = 0;
    in >> kib;
    fs::remove(out);
    return kib;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 &&
        (std::string(argv[1]) == "--peak" || std::string(argv[1]) == "--peak-verify")) {
        deploy(argv[2], argv[3],
               std::string(argv[1]) == "--peak" ? service::Check::sizes : service::Check::contents);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%ld\n", usage.ru_maxrss);
        return 0;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const fs::path work = fs::temp_directory_path() / "valdoro-deploy-bench";
    fs::remove_all(work);
    const auto package = work / "package";
    const auto game = work / "game";
    const auto copy = work / "copy";
    std::fprintf(stderr, "generating the package in %s ...\n", work.c_str());
    auto files = generate_package(package);
    shell("sync");

    auto clear_targets = [&] {
        fs::remove_all(game);
        fs::remove_all(copy);
        fs::create_directories(game);
        shell("sync");
    };
    std::vector<Row> rows;
    rows.push_back(compare(
        "first deploy", rounds, clear_targets, [&] { deploy(package, game); },
        [&] { shell("cp -r " + quoted(package / ".") + " " + quoted(copy) + " && sync"); },
        "cp -r + sync", "<= 1.0x"));
    rows.push_back(compare(
        "first deploy", rounds, clear_targets, [&] { deploy(package, game); },
        [&] { shell("cp -r " + quoted(package / ".") + " " + quoted(copy)); }, "cp -r", "-"));
    std::vector<double> stalls, stalls_on_main;
    for (int i = 0; i < rounds; ++i) {
        clear_targets();
        stalls.push_back(longest_stall(package, game, true));
        clear_targets();
        stalls_on_main.push_back(longest_stall(package, game, false));
    }

    // The package's many small files make several batches, so that a flush is in flight while
    // the next batch is written.
    constexpr auto slow_flush = std::chrono::milliseconds(2000);
    std::vector<double> stops;
    for (int i = 0; i < rounds; ++i) {
        clear_targets();
        stops.push_back(seconds_to_stop(package, game, slow_flush));
    }

    auto settle = [&] { shell("sync"); };
    rows.push_back(compare(
        "repeat, nothing changed", rounds, settle, [&] { deploy(package, game); },
        [&] {
            shell("find " + quoted(package) + " " + quoted(game) + " -printf '%s\\n' > /dev/null");
        },
        "attribute walk", "<= 1.5x"));

    std::mt19937_64 random(10);
    auto change_ten = [&] {
        for (int i = 0; i < 10; ++i) {
            auto file = package / files[1 + random() % (files.size() - 1)];
            std::ofstream(file, std::ios::binary | std::ios::app) << 'x';
        }
        shell("sync");
    };
    rows.push_back(compare(
        "repeat, 10 files resized", rounds, change_ten, [&] { deploy(package, game); },
        [&] {
            shell("find " + quoted(package) + " " + quoted(game) + " -printf '%s\\n' > /dev/null");
        },
        "attribute walk", "-"));

    // The game folder equals the package from here on. `cmp -s` starts once per file pair, and on
    // a shared machine the wall time of 1,531 short programs is mostly waiting for a core; so the
    // check is measured against it in processor time (user and system, both trees in the page
    // cache), and what starting that many programs costs by itself (`true` in cmp's place) is
    // taken off cmp's.
    deploy(package, game);
    const auto pairs = work / "pairs";
    {
        std::ofstream list(pairs, std::ios::binary);
        for (const auto& file : files)
            list << (package / file).string() << '\0' << (game / file).string() << '\0';
    }
    // xargs ends with 123 when cmp found a pair that differs.
    auto over_pairs = [&](const char* program) {
        shell("xargs -0 -n2 " + std::string(program) + " < " + quoted(pairs) +
              "; status=$?; [ $status = 0 ] || [ $status = 123 ]");
    };
    std::vector<double> starts;
    for (int i = 0; i < 3; ++i)
        starts.push_back(cpu_seconds_of([&] { over_pairs("true"); }, RUSAGE_CHILDREN));
    const double starts_of_cmp = median(starts);
    auto verify_row = [&](const char* name, const std::function<void()>& prepare,
                          const char* goal) {
        std::vector<double> ours, reference;
        for (int i = 0; i < rounds; ++i) {
            prepare();
            ours.push_back(cpu_seconds_of([&] { verify(package, game); }, RUSAGE_SELF));
            prepare();
            reference.push_back(cpu_seconds_of([&] { over_pairs("cmp -s"); }, RUSAGE_CHILDREN) -
                                starts_of_cmp);
        }
        return Row{name, median(ours), median(reference), "cmp -s over every file pair (CPU)",
                   goal};
    };
    rows.push_back(verify_row("verify, nothing differs", settle, "<= 1.2x"));
    // Ten files of the game folder get another first byte; what the last round left is repaired
    // first, untimed.
    auto damage_ten = [&] {
        verify(package, game);
        for (int i = 0; i < 10; ++i) {
            std::fstream file(game / files[1 + random() % (files.size() - 1)],
                              std::ios::binary | std::ios::in | std::ios::out);
            const char first = static_cast<char>(file.get());
            file.seekp(0);
            file.put(static_cast<char>(~first));
        }
        shell("sync");
    };
    rows.push_back(verify_row("verify, 10 files differ", damage_ten, "-"));

    for (const auto& r : rows)
        std::printf("%s%s\t%.3f s\t%.3f s\t%s\t%.2fx\t%s\n",
                    std::string(r.name).starts_with("verify") ? "" : "deploy, ", r.name, r.ours,
                    r.reference, r.reference_name, r.ours / r.reference, r.goal);
    std::printf("deploy, longest main-loop stall\t%.0f ms\t%.0f ms\tdeploy on the main "
                "thread\t%.2fx\t<= 50 ms\n",
                median(stalls) * 1000, median(stalls_on_main) * 1000,
                median(stalls) / median(stalls_on_main));
    const double slow_seconds = std::chrono::duration<double>(slow_flush).count();
    std::printf("deploy, stop during a deploy (flush slowed to 2 s)\t%.3f s\t%.3f s\tthe slowed "
                "flush\t%.2fx\t<= 0.5 s\n",
                median(stops), slow_seconds, median(stops) / slow_seconds);

    // Peak memory of a whole deployment: a package of one small file against one with a file
    // four times the size of the big archive; copying streams, so the two must match.
    const auto small = work / "small", big = work / "big";
    std::mt19937_64 content(3);
    write_file(small / "a.cfg", 64u << 10, content);
    write_file(big / "a.img", 480u << 20, content);
    fs::create_directories(work / "small-game");
    fs::create_directories(work / "big-game");
    for (const char* mode : {"--peak", "--peak-verify"}) {
        // The check after the deploy compares every byte of the big file.
        auto small_peak = peak_kib_of_child(argv[0], mode, small, work / "small-game");
        auto big_peak = peak_kib_of_child(argv[0], mode, big, work / "big-game");
        std::printf("%s, peak memory (480 MiB file)\t%ld KiB\t%ld KiB\t64 KiB package\t%.2fx\t"
                    "~1.0x\n",
                    std::string(mode) == "--peak" ? "deploy" : "verify", big_peak, small_peak,
                    double(big_peak) / double(small_peak));
    }
    fs::remove_all(work);
    return 0;
}
