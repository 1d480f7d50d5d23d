/*
 * Turns a package folder into a store of objects named by their hash, and a signed manifest that
 * lists them. package_files walks and hashes the package, write_objects copies contents the store
 * lacks, new_manifest and sign make the text and its signature, and place_manifest puts both in
 * the store. The list of files carries the data between these steps, and its hashes decide the
 * object names. Objects must be in place before the manifest that refers to them, and next_version
 * must read the old manifest before place_manifest replaces it. Failures come back as text for the
 * person publishing.
 */
#include "publish.h"

#include "os/os.h"
#include "service/content_hash.h"
#include "service/minisign.h"
#include "service/profile.h"

#include <algorithm>
#include <map>
#include <thread>

namespace publish {

namespace {

using service::ManifestFile;

// The most the manifest in OUT may be; the launcher reads no bigger one either.
constexpr std::size_t manifest_limit = 16 << 20;
// A batch of new objects is flushed together once it holds this many files or bytes.
constexpr std::size_t batch_files = 256;
// This is 268,435,456 bytes. write_objects compares it after adding a file, so a batch can go
// over: 200 MiB followed by 100 MiB is committed as one batch of 300 MiB.
constexpr std::uint64_t batch_bytes = 256 << 20;

Unexpected<Failure> failed(const std::string& what, os::Error error) {
    return unexpected(what + ": " + os::error_text(error));
}

// The files below `folder` (whose path in the package is `prefix`) into `files`.
Expected<void, Failure> collect(const std::string& folder, const std::string& prefix,
                                std::vector<ManifestFile>& files) {
    auto listing = os::list_folder(folder);
    if (!listing) return failed(os::folder_text(folder), listing.error());
    for (;;) {
        auto name = listing->next();
        if (!name) return failed(os::folder_text(folder), name.error());
        // A listing ends with an empty name, which is different from the failed read handled just
        // above.
        if (!*name) return {};
        auto path = os::join(folder, **name);
        // Manifest paths use "/" and start below the package: "a.txt" at the top, "data/a.txt"
        // inside `data`.
        auto relative = prefix.empty() ? **name : prefix + "/" + **name;
        // Checked for folders as well, before going down into them, so a bad folder name is
        // reported once and not for each file below it.
        if (!service::is_package_path(relative))
            return unexpected("not a path a package may hold (one the launcher could not place "
                              "on every player's disk): " +
                              os::folder_text(relative));
        // Comes before the walk could enter a folder, so a link back to a parent cannot send the
        // recursion round in circles.
        if (os::is_link(path))
            return unexpected("a link: " + os::folder_text(relative) +
                              " (put the file itself into the package)");
        auto attributes = os::attributes(path);
        if (!attributes) return unexpected("cannot be read: " + os::folder_text(relative));
        if (attributes->kind == os::EntryKind::other)
            return unexpected("neither a file nor a folder: " + os::folder_text(relative));
        if (attributes->kind == os::EntryKind::folder) {
            if (auto below = collect(path, relative, files); !below) return below;
            continue;
        }
        ManifestFile file{relative, 0, {}};
        // The size is summed from the same reads that feed the hash, so both describe the same
        // bytes even if the file grows meanwhile. Taking it from `attributes` could pair one
        // state's size with another's hash.
        auto hash =
            service::sha256_of_file(path, {}, [&](std::uint64_t read) { file.size += read; });
        if (!hash) return unexpected(hash.error());
        file.sha256 = *hash;
        files.push_back(std::move(file));
    }
}

// The size is compared first because it costs no reading; the whole object is hashed only when the
// size fits. An object that is absent or cannot be read counts as not held.
bool holds_object(const std::string& object, const ManifestFile& file) {
    auto attributes = os::attributes(object);
    if (!attributes || attributes->kind != os::EntryKind::file || attributes->size != file.size)
        return false;
    auto hash = service::sha256_of_file(object);
    return hash && *hash == file.sha256;
}

// Commits the staged objects, flushes their folders, and checks that each placed object holds
// what its name says: a package file that changed since it was hashed fails the publishing.
Expected<void, Failure> commit(os::StagedFiles& staged, std::vector<const ManifestFile*>& batch,
                               const std::string& out) {
    // Results are matched to `batch` by position, so write_objects must push a file to `batch` for
    // each copy it stages, in the same order. Otherwise an error would name the wrong file.
    auto results = staged.commit();
    for (std::size_t i = 0; i < results.size(); ++i)
        if (!results[i]) return failed(batch[i]->path, results[i].error());
    if (auto flushed = staged.flush_folders(); flushed && !*flushed)
        return failed(os::folder_text(out), flushed->error());
    for (const auto* file : batch)
        if (!holds_object(service::package_file(out, service::object_path(file->sha256)), *file))
            return unexpected("changed while it was published: " + file->path +
                              " (publish again once the package stays as it is)");
    // The caller fills the same vector again, and leftovers would shift the positions against the
    // next commit's results.
    batch.clear();
    return {};
}

} // namespace

Expected<std::vector<ManifestFile>, Failure> package_files(const std::string& package) {
    if (!os::is_folder_itself(package))
        return unexpected("not a folder: " + os::folder_text(package));
    std::vector<ManifestFile> files;
    if (auto collected = collect(package, "", files); !collected)
        return unexpected(collected.error());
    // shipped_manifest compares lists pair by pair and relies on this order.
    std::ranges::sort(files, {}, &ManifestFile::path);
    // The manifest's own rules over the whole list: no two paths that differ only in case, no
    // file where another's folder is.
    service::Manifest manifest;
    // Time zero will do here: this manifest is only written to text and read back for its checks,
    // then dropped.
    manifest.created = service::utc_time_text({});
    manifest.files = files;
    if (auto read = service::read_manifest(service::write_manifest(manifest)); !read)
        return unexpected(read.error());
    return files;
}

Expected<StoreCount, Failure> write_objects(const std::string& package,
                                            const std::vector<ManifestFile>& files,
                                            const std::string& out) {
    StoreCount count;
    // Files with equal content share one entry, and emplace keeps the first by the order of
    // `files`. Three paths with two different contents give two objects, and the counts below are
    // of objects, not paths.
    std::map<service::Sha256, const ManifestFile*> distinct;
    for (const auto& file : files)
        distinct.emplace(file.sha256, &file);
    os::StagedFiles staged;
    std::vector<const ManifestFile*> batch;
    for (const auto& [hash, file] : distinct) {
        auto object = service::package_file(out, service::object_path(hash));
        // Hashes the stored object again instead of going by its name, so a damaged one is staged
        // anew and replaced.
        if (holds_object(object, *file)) {
            ++count.kept;
            continue;
        }
        if (auto made = os::create_folders(*os::parent(object)); !made)
            return failed(os::folder_text(*os::parent(object)), made.error());
        if (auto added = staged.add_copy(service::package_file(package, file->path), object);
            !added)
            return failed(file->path, added.error());
        batch.push_back(file);
        ++count.written;
        count.written_bytes += file->size;
        if (staged.files() >= batch_files || staged.bytes() >= batch_bytes)
            if (auto done = commit(staged, batch, out); !done) return unexpected(done.error());
    }
    // Commits what the last full batch left over. Returning without it would report objects as
    // written that were only staged.
    if (auto done = commit(staged, batch, out); !done) return unexpected(done.error());
    return count;
}

Expected<std::uint64_t, Failure> next_version(const std::string& out) {
    auto path = os::join(out, "manifest.json");
    if (!os::attributes(path)) return 1;
    auto text = os::read_file(path, manifest_limit + 1);
    if (!text) return failed(os::folder_text(path), text.error());
    auto previous = service::read_manifest(*text);
    if (!previous) return unexpected(os::folder_text(path) + ": " + previous.error());
    // Adding 1 here would wrap round to 0, and a launcher refuses a version below the one it has
    // installed.
    if (previous->version == UINT64_MAX)
        return unexpected(os::folder_text(path) + ": its version is the last one there is");
    return previous->version + 1;
}

// `files` is taken by value and moved, so callers that no longer need the list should move it in.
// The lifetime counts from `now`: 90 days make a manifest that launchers refuse from that moment
// on.
service::Manifest new_manifest(std::vector<ManifestFile> files, std::uint64_t version,
                               std::chrono::sys_seconds now, std::chrono::days lifetime) {
    service::Manifest manifest;
    manifest.version = version;
    manifest.created = service::utc_time_text(now);
    manifest.expires = now + lifetime;
    manifest.files = std::move(files);
    manifest.news = service::built_in_profile().news;
    return manifest;
}

// sign() hands this text to minisign and then compares it with the comment read back, so both uses
// must come from here. Version 7 gives "valdoro manifest version 7".
std::string trusted_comment(std::uint64_t version) {
    return "valdoro manifest version " + std::to_string(version);
}

// The signature covers the exact bytes of `manifest`, so the caller must place that same string
// and not write the manifest out again.
Expected<std::string, Failure> sign(const std::string& manifest, std::uint64_t version,
                                    const std::string& secret_key) {
    auto folder = os::PrivateFolder::make();
    if (!folder) return failed("a private folder for signing", folder.error());
    auto unsigned_file = os::join(folder->path(), "manifest.json");
    auto signature_file = unsigned_file + ".minisig";
    if (auto written = os::write_new_file(unsigned_file, manifest); !written)
        return failed(os::folder_text(unsigned_file), written.error());
    // minisign may ask for the key's password on the terminal: it is waited for as long as that
    // takes.
    auto minisign = os::spawn_detached({"minisign",
                                        {"-S", "-s", secret_key, "-m", unsigned_file, "-x",
                                         signature_file, "-t", trusted_comment(version)},
                                        folder->path()});
    if (!minisign) return failed("minisign (Debian's package minisign)", minisign.error());
    std::optional<int> status;
    // exit_status() yields nothing while minisign runs, so this asks again every 20 milliseconds.
    // There is no time limit.
    while (!(status = minisign->exit_status()))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (*status != 0)
        return unexpected("minisign -S failed (exit status " + std::to_string(*status) +
                          "); the manifest is not signed");
    auto text = os::read_file(signature_file, 64 << 10);
    if (!text) return failed("minisign's signature", text.error());
    // An exit status of 0 is not enough: the file must parse as a signature and carry the comment
    // of this very version.
    auto signature = service::read_minisign_signature(*text);
    if (!signature || signature->trusted_comment != trusted_comment(version))
        return unexpected("minisign wrote no signature this publishing can use");
    // Finds a wrong secret key now, before anything is placed, by doing the check with the public
    // key from the profile. A profile without an update section has no key to compare with, so the
    // check is left out.
    if (const auto& update = service::built_in_profile().update) {
        auto key = service::read_minisign_key(update->public_key);
        if (!key ||
            service::check_signature(*key, *signature, manifest) != service::SignatureCheck::good)
            return unexpected("the secret key is not the one of the profile's update.publicKey: "
                              "the launcher would refuse this manifest");
    }
    return *text;
}

// The manifest goes last, so a manifest.json of the new version is there only once its signature
// is. next_version reads manifest.json alone, so a failure before the second write leaves the
// version count unchanged.
Expected<void, Failure> place_manifest(const std::string& out, const std::string& manifest,
                                       const std::string& signature) {
    auto signature_path = os::join(out, "manifest.json.minisig");
    if (auto written = os::write_file_atomically(signature_path, signature); !written)
        return failed(os::folder_text(signature_path), written.error());
    auto manifest_path = os::join(out, "manifest.json");
    if (auto written = os::write_file_atomically(manifest_path, manifest); !written)
        return failed(os::folder_text(manifest_path), written.error());
    return {};
}

// `files` must be sorted by path, as package_files returns them. A missing or unreadable manifest,
// or one that differs in a single path, size or hash, leads to version 0. Published versions start
// at 1, so every one of them is newer than that.
service::Manifest shipped_manifest(std::vector<ManifestFile> files, const std::string& existing,
                                   std::chrono::sys_seconds now) {
    auto same = [&](const ManifestFile& a, const ManifestFile& b) {
        return a.path == b.path && a.size == b.size && a.sha256 == b.sha256;
    };
    if (auto text = os::read_file(existing, manifest_limit + 1)) {
        if (auto published = service::read_manifest(*text)) {
            // The manifest read back may list its files in another order, which would make equal
            // lists look different.
            std::ranges::sort(published->files, {}, &ManifestFile::path);
            if (std::ranges::equal(published->files, files, same)) return *published;
        }
    }
    return new_manifest(std::move(files), 0, now, std::chrono::days(90));
}

} // namespace publish
