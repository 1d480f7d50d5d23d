// valdoro_publish: the server team's side of client updates.
//
//   valdoro_publish PACKAGE_FOLDER OUT_FOLDER [--expires-days N]
//       writes OUT_FOLDER/objects/ and a signed OUT_FOLDER/manifest.json (+ .minisig) of the
//       package, one version above the manifest there; the secret key is the file
//       VALDORO_SIGNING_KEY names.
//   valdoro_publish --shipped PACKAGE_FOLDER MANIFEST_FILE
//       writes the unsigned manifest of a package that ships with the launcher.
#include "os/os.h"
#include "publish.h"

#include <charconv>
#include <chrono>
#include <iostream>
#include <string_view>
#include <vector>

namespace {

using namespace std::chrono;

// The exit status is 2 for a command line that cannot be understood, so a script can tell it from
// the 1 that refused() gives when the work itself fails.
int usage() {
    std::cerr << "usage: valdoro_publish PACKAGE_FOLDER OUT_FOLDER [--expires-days N]\n"
                 "       valdoro_publish --shipped PACKAGE_FOLDER MANIFEST_FILE\n";
    return 2;
}

int refused(const std::string& why) {
    std::cerr << "valdoro_publish: " << why << "\n";
    return 1;
}

sys_seconds now() {
    return floor<seconds>(system_clock::now());
}

// Rounds to the nearest 2^20 bytes by adding half of that before the shift: 1,572,864 bytes plus
// 524,288 is 2,097,152, which gives "2 MB", while anything below 524,288 gives "0 MB".
std::string megabytes(std::uint64_t bytes) {
    return std::to_string((bytes + (1 << 19)) >> 20) + " MB";
}

// The manifest in `out` stays as it was until the last step. Objects are written first, then the
// manifest is built and signed in memory, and only then placed, so a refusal on the way leaves the
// earlier manifest in force.
int publish_store(const std::string& package, const std::string& out, days lifetime) {
    // Refused before anything is written: a store without its signature is of no use.
    auto key = os::environment("VALDORO_SIGNING_KEY");
    if (!key || key->empty())
        return refused("VALDORO_SIGNING_KEY must name the minisign secret key file (minisign -G "
                       "makes one); it is read by minisign only");
    if (!os::is_file(*key)) return refused("VALDORO_SIGNING_KEY names no file");
    auto files = publish::package_files(package);
    if (!files) return refused(files.error());
    if (auto made = os::create_folders(out); !made)
        return refused(os::folder_text(out) + ": " + os::error_text(made.error()));
    auto version = publish::next_version(out);
    if (!version) return refused(version.error());
    auto count = publish::write_objects(package, *files, out);
    if (!count) return refused(count.error());
    // Taken now because the list is moved into the manifest next, after which its size can no
    // longer be relied on.
    auto file_count = files->size();
    auto manifest = service::write_manifest(
        publish::new_manifest(std::move(*files), *version, now(), lifetime));
    auto signature = publish::sign(manifest, *version, *key);
    if (!signature) return refused(signature.error());
    if (auto placed = publish::place_manifest(out, manifest, *signature); !placed)
        return refused(placed.error());
    std::cout << "Published version " << *version << ": " << file_count << " files, "
              << count->written << " new objects (" << megabytes(count->written_bytes) << "), "
              << count->kept << " kept.\n"
              << "Upload " << os::folder_text(out) << " as it is: objects/ first, then "
              << "manifest.json.minisig and manifest.json.\n";
    return 0;
}

// `manifest_file` is read as well as written: when the manifest there lists exactly these files it
// is written back with its version and dates, so a repeated run on an unchanged package does not
// reset them.
int write_shipped(const std::string& package, const std::string& manifest_file) {
    auto files = publish::package_files(package);
    if (!files) return refused(files.error());
    auto manifest = publish::shipped_manifest(std::move(*files), manifest_file, now());
    if (auto written = os::write_file_atomically(manifest_file, service::write_manifest(manifest));
        !written)
        return refused(os::folder_text(manifest_file) + ": " + os::error_text(written.error()));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "--shipped") return write_shipped(args[1], args[2]);
    days lifetime(90);
    if (args.size() == 4 && args[2] == "--expires-days") {
        const auto& text = args[3];
        int value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars stops at the first character that is no digit without an error, so `end` is
        // checked too: "30d" yields 30 but leaves "d" over and is refused. A number too big for
        // int comes back as an error.
        if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 3650)
            return refused("--expires-days takes a whole number of days from 1 to 3650");
        lifetime = days(value);
        // Drops the option and its number, so that the check below sees the two folders alone.
        args.resize(2);
    }
    // Also catches --shipped with the wrong number of arguments. A folder whose name starts with a
    // dash has to be given as "./-name".
    if (args.size() != 2 || args[0].starts_with("-") || args[1].starts_with("-")) return usage();
    return publish_store(args[0], args[1], lifetime);
}
