// Client updates from a real nginx on loopback (tests/support/web_server.sh) against `curl`, on
// the deploy benchmark's generated package published as a content-addressed store: the full
// fetch of the package against `curl` fetching the same objects four at a time (followed by
// `sync`, since the update makes its files durable, and alone); the bytes an update of ten
// changed files fetches against those files' bytes; the bytes fetched twice when a fetch cut at
// half is resumed; and the peak memory of an update that brings a 480 MiB file against one that
// brings a 64 KiB file. One tab-separated row per figure, as every benchmark in bench/ prints
// them for `./run bench`; progress goes to standard error.
//
//   update_bench [ROUNDS]                       the comparison rows
//   update_bench --peak LAUNCHER MIRROR KEY     one check and update, then its peak resident
//                                               memory in KiB

#include "bench_support.h"
#include "service/client_update.h"
#include "service/content_hash.h"
#include "service/update_manifest.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using bench::median;
using bench::shell;

std::string shell_quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

template <class Work> double seconds_of(Work work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A server team's store below `root`: objects, then the signed manifest.
class Store {
public:
    Store(fs::path root, fs::path keys) : root_(std::move(root)), keys_(std::move(keys)) {}

    // Adds the file's object and its manifest entry.
    void add(const fs::path& file, const std::string& path) {
        auto hash = service::sha256_of_file(file.string());
        if (!hash) std::exit(1);
        const auto object = root_ / service::object_path(*hash);
        if (!fs::exists(object)) {
            fs::create_directories(object.parent_path());
            fs::copy_file(file, object);
        }
        files_[path] = {path, fs::file_size(file), *hash};
    }

    void publish(std::uint64_t version) {
        service::Manifest manifest;
        manifest.version = version;
        manifest.created = "2027-01-01T00:00:00Z";
        manifest.expires = std::chrono::floor<std::chrono::seconds>(
            std::chrono::system_clock::now() + std::chrono::days(90));
        for (const auto& [path, file] : files_)
            manifest.files.push_back(file);
        write_text(root_ / "manifest.json", service::write_manifest(manifest));
        shell("minisign -S -s " + shell_quoted(keys_ / "key.sec") + " -m " +
              shell_quoted(root_ / "manifest.json") + " -t 'valdoro manifest version " +
              std::to_string(version) + "' >/dev/null 2>&1 </dev/null");
    }

    const std::map<std::string, service::ManifestFile>& files() const { return files_; }

private:
    fs::path root_;
    fs::path keys_;
    std::map<std::string, service::ManifestFile> files_;
};

// The launcher's folders: X/launcher, X/clientupdate/game with one small file, X/data.
struct World {
    explicit World(fs::path root) : root(std::move(root)) {
        write_text(this->root / "clientupdate/game/readme.txt", "shipped");
        fs::create_directories(this->root / "launcher");
    }
    // Back to the shipped package: every update removed.
    void reset() const {
        for (const char* leftover :
             {"clientupdate/packages", "clientupdate/current", "clientupdate/download",
              "clientupdate/latest.manifest.json", "clientupdate/latest.manifest.json.minisig"})
            fs::remove_all(root / leftover);
    }
    std::string launcher() const { return (root / "launcher").string(); }
    fs::path root;
};

service::PendingUpdate pending(const service::UpdateSource& source, const World& world) {
    auto checked = service::check_update(source, world.launcher(), {});
    if (!checked || !checked->pending) {
        std::fprintf(stderr, "no update: %s\n", checked ? "none pending" : checked.error().c_str());
        std::exit(1);
    }
    return *checked->pending;
}

// The update; a failure is allowed only where `may_fail`.
bool apply(const service::UpdateSource& source, const World& world,
           const service::PendingUpdate& update, bool may_fail = false) {
    auto applied = service::apply_update(update, source, world.launcher());
    if (!applied && !may_fail) {
        std::fprintf(stderr, "update failed: %s\n", applied.error().c_str());
        std::exit(1);
    }
    return applied.has_value();
}

// The body bytes nginx sent for objects since the log had `from` lines; the new line count.
std::uint64_t object_bytes_since(const fs::path& log, std::size_t& from) {
    // nginx writes a request's line just after its last byte.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::ifstream in(log);
    std::string line;
    std::uint64_t bytes = 0;
    std::size_t n = 0;
    while (std::getline(in, line)) {
        if (n++ < from) continue;
        if (line.find("/objects/") == std::string::npos) continue;
        // Request line, Range, status, body bytes, connection.
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i < 4 && std::getline(fields, field, '\t'); ++i) {
        }
        bytes += std::stoull(field);
    }
    from = n;
    return bytes;
}

std::string public_key_line(const fs::path& keys) {
    auto text = read_text(keys / "key.pub");
    auto line = text.substr(text.find('\n') + 1);
    return line.substr(0, line.find('\n'));
}

long peak_kib_of_child(const char* self, const World& world, const std::string& mirror,
                       const std::string& key) {
    const auto out = world.root / "peak.txt";
    shell("XDG_DATA_HOME=" + shell_quoted(world.root / "data") + " " +
          shell_quoted(fs::path(self)) + " --peak " + shell_quoted(fs::path(world.launcher())) +
          " " + shell_quoted(fs::path(mirror)) + " " + key + " > " + shell_quoted(out));
    return std::stol(read_text(out));
}

int peak_of_one_update(const char* launcher, const char* mirror, const char* key_line) {
    auto key = service::read_minisign_key(key_line);
    if (!key) return 1;
    const service::UpdateSource source{{mirror}, *key};
    auto checked = service::check_update(source, launcher, {});
    if (!checked || !checked->pending) return 1;
    if (!service::apply_update(*checked->pending, source, launcher)) return 1;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%ld\n", usage.ru_maxrss);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--peak")
        return peak_of_one_update(argv[2], argv[3], argv[4]);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const fs::path work = fs::temp_directory_path() / "valdoro-update-bench";
    fs::remove_all(work);
    const auto keys = work / "keys", served = work / "served", server = work / "server";
    fs::create_directories(keys);
    shell("minisign -G -W -p " + shell_quoted(keys / "key.pub") + " -s " +
          shell_quoted(keys / "key.sec") + " >/dev/null 2>&1 </dev/null");
    const auto key_line = public_key_line(keys);
    const auto key = *service::read_minisign_key(key_line);

    std::fprintf(stderr, "generating and publishing the package in %s ...\n", work.c_str());
    const auto package = work / "package";
    const auto files = bench::generate_package(package);
    Store store(served / "full", keys);
    for (const auto& file : files)
        store.add(package / file, file.generic_string());
    store.publish(1);
    fs::create_directories(server);
    const auto port = [&] {
        shell("bash tests/support/web_server.sh start " + shell_quoted(server) + " " +
              shell_quoted(served) + " > " + shell_quoted(work / "port"));
        return std::stoi(read_text(work / "port"));
    }();
    const auto log = server / "access.log";
    const auto base = "http://127.0.0.1:" + std::to_string(port) + "/";
    const service::UpdateSource source{{base + "full/"}, key};
    setenv("XDG_DATA_HOME", (work / "world/data").c_str(), 1);
    const World world(work / "world");

    // The same objects, four at a time, with one curl.
    const auto fetched_by_curl = work / "curl";
    {
        std::ofstream list(work / "curl.list");
        for (const auto& [path, file] : store.files()) {
            const auto object = service::object_path(file.sha256);
            list << "url = \"" << base << "full/" << object << "\"\noutput = \""
                 << (fetched_by_curl / service::to_hex(file.sha256)).string() << "\"\n";
        }
    }
    const auto curl = "curl --silent --fail --parallel --parallel-max 4 -K " +
                      shell_quoted(work / "curl.list") + " 2>/dev/null";
    auto clear = [&] {
        world.reset();
        fs::remove_all(fetched_by_curl);
        fs::create_directories(fetched_by_curl);
        shell("sync");
    };
    std::vector<double> ours, with_sync, alone;
    for (int i = 0; i < rounds; ++i) {
        clear();
        auto update = pending(source, world);
        ours.push_back(seconds_of([&] { apply(source, world, update); }));
        clear();
        with_sync.push_back(seconds_of([&] { shell(curl + " && sync"); }));
        clear();
        alone.push_back(seconds_of([&] { shell(curl); }));
    }
    std::printf("update, full fetch\t%.3f s\t%.3f s\tcurl, 4 at once + sync\t%.2fx\t<= 1.1x\n",
                median(ours), median(with_sync), median(ours) / median(with_sync));
    std::printf("update, full fetch\t%.3f s\t%.3f s\tcurl, 4 at once\t%.2fx\t-\n", median(ours),
                median(alone), median(ours) / median(alone));

    // Ten files changed: one texture and nine small files.
    clear();
    apply(source, world, pending(source, world));
    std::mt19937_64 random(31);
    std::uint64_t changed = 0;
    for (int i = 0; i < 10; ++i) {
        const auto& file = i == 0 ? files[1] : files[31 + random() % (files.size() - 31)];
        const auto copy = work / "changed" / file;
        bench::write_file(copy, fs::file_size(package / file) + 100, random);
        changed += fs::file_size(copy);
        store.add(copy, file.generic_string());
    }
    store.publish(2);
    std::size_t lines = 0;
    object_bytes_since(log, lines);
    apply(source, world, pending(source, world));
    const auto fetched = object_bytes_since(log, lines);
    std::printf("update, 10 files changed: bytes fetched\t%.2f MiB\t%.2f MiB\tthe changed files\t"
                "%.2fx\t<= 1.05x\n",
                double(fetched) / (1 << 20), double(changed) / (1 << 20),
                double(fetched) / double(changed));

    // A fetch cut at half, then resumed.
    constexpr std::uint64_t resumed_size = 64u << 20;
    bench::write_file(work / "resumed.img", resumed_size, random);
    store.add(work / "resumed.img", "models/resumed.img");
    store.publish(3);
    const service::UpdateSource cut{{base + "cut/" + std::to_string(resumed_size / 2) + "/full/"},
                                    key};
    auto update = pending(source, world);
    object_bytes_since(log, lines);
    if (apply(cut, world, update, true)) {
        std::fprintf(stderr, "the cut did not cut\n");
        return 1;
    }
    apply(source, world, pending(source, world));
    const auto both = object_bytes_since(log, lines);
    const auto twice = both > resumed_size ? both - resumed_size : 0;
    std::printf("update, resume after a cut at half: fetched twice\t%.1f KiB\t%.1f KiB\t1 MiB\t"
                "%.2fx\t<= 1.0x\n",
                double(twice) / 1024, 1024.0, double(twice) / (1 << 20));

    // Peak memory: an update bringing one 480 MiB file against one bringing 64 KiB.
    std::mt19937_64 content(3);
    for (const auto& [name, size] :
         {std::pair{"small", std::size_t{64} << 10}, std::pair{"big", std::size_t{480} << 20}}) {
        const auto file = work / (std::string(name) + ".img");
        bench::write_file(file, size, content);
        Store one(served / name, keys);
        one.add(file, "models/one.img");
        one.publish(1);
    }
    const World small_world(work / "small-world"), big_world(work / "big-world");
    const auto small_peak = peak_kib_of_child(argv[0], small_world, base + "small/", key_line);
    const auto big_peak = peak_kib_of_child(argv[0], big_world, base + "big/", key_line);
    std::printf("update, peak memory (480 MiB file)\t%ld KiB\t%ld KiB\t64 KiB file\t%.2fx\t"
                "<= 1.1x\n",
                big_peak, small_peak, double(big_peak) / double(small_peak));

    shell("bash tests/support/web_server.sh stop " + shell_quoted(server));
    fs::remove_all(work);
    return 0;
}
