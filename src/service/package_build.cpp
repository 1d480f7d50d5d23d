#include "service/package_build.h"

#include "os/abandonable_task.h"
#include "os/os.h"
#include "os/package_files.h"
#include "service/update_store.h"

#include <algorithm>
#include <charconv>
#include <set>

namespace service {
namespace {

// A copy batch goes to the disk once it holds this much, so that the room it takes stays bounded.
constexpr std::uint64_t copy_batch_bytes = 64 << 20;

Message build_reason(os::Error error) {
    return "не удалось собрать новую версию клиента: " + os::error_text(error);
}

Expected<void, Message> commit_copies(os::StagedFiles& copies, const std::stop_token& stop) {
    if (copies.files() == 0) return {};
    copies.start_commit();
    auto results = copies.finish_commit(stop);
    if (!results) return unexpected(stopped_message);
    for (const auto& copied : *results)
        if (!copied) return unexpected(build_reason(copied.error()));
    return {};
}

// Nothing cuts a flush of a slow disk short: asked to stop, the build answers at once and leaves
// the flush to end on its own.
Expected<void, Message> flush(std::vector<std::string> entries, const std::stop_token& stop) {
    os::AbandonableTask<os::Result<void>> flushing(
        [entries = std::move(entries)](const auto&) { return os::flush_entries(entries); });
    auto flushed = flushing.wait(stop, [] {});
    if (!flushed) return unexpected(stopped_message);
    if (!*flushed) return unexpected(build_reason(flushed->error()));
    return {};
}

// A version's name in the packages folder, without ".manifest.json" and the like.
std::optional<std::uint64_t> version_named(std::string_view name) {
    std::uint64_t version = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), version);
    if (error != std::errc() || end == name.data()) return std::nullopt;
    return version;
}

template <class Visit> void for_each_name(const std::string& folder, Visit visit) {
    auto listing = os::list_folder(folder);
    if (!listing) return;
    std::vector<std::string> names;
    for (auto name = listing->next(); name && *name; name = listing->next())
        names.push_back(std::move(**name));
    for (const auto& name : names)
        visit(name);
}

} // namespace

Expected<void, Message> build_package(const std::string& update_folder, const Manifest& manifest,
                                      const std::map<Sha256, std::string>& sources,
                                      const std::stop_token& stop) {
    const auto folder = package_folder(update_folder, manifest.version);
    // What an interrupted build left is built again from the start.
    if (auto removed = os::remove_tree(folder); !removed)
        return unexpected(build_reason(removed.error()));
    if (auto made = os::create_folders(folder); !made)
        return unexpected(build_reason(made.error()));
    std::set<std::string> to_flush{folder};
    os::StagedFiles copies;
    for (const auto& file : manifest.files) {
        if (stop.stop_requested()) return unexpected(stopped_message);
        auto source = sources.find(file.sha256);
        const bool fetched = source == sources.end();
        const auto from = fetched ? download_done(update_folder, file.sha256) : source->second;
        const auto to = package_file(folder, file.path);
        const auto above = os::parent(to).value_or(folder);
        if (auto made = os::create_folders(above); !made)
            return unexpected(build_reason(made.error()));
        to_flush.insert(above);
        if (os::hard_link(from, to)) {
            // A download's bytes have not been flushed yet; a current package's have.
            if (fetched) to_flush.insert(from);
            continue;
        }
        if (auto staged = copies.add_copy(from, to, {{}, stop}); !staged) {
            if (stop.stop_requested()) return unexpected(stopped_message);
            return unexpected(build_reason(staged.error()));
        }
        if (copies.bytes() >= copy_batch_bytes) {
            if (auto committed = commit_copies(copies, stop); !committed) return committed;
        }
    }
    if (auto committed = commit_copies(copies, stop); !committed) return committed;
    return flush({to_flush.begin(), to_flush.end()}, stop);
}

Expected<void, Message> switch_to_package(const std::string& update_folder, std::uint64_t version,
                                          std::string_view manifest_text,
                                          std::string_view signature_text) {
    const auto marker = std::to_string(version);
    for (const auto& [path, bytes] :
         {std::pair{package_signature(update_folder, version), signature_text},
          std::pair{package_manifest(update_folder, version), manifest_text},
          std::pair{current_marker(update_folder), std::string_view(marker)}}) {
        if (auto written = os::write_file_atomically(path, bytes); !written)
            return unexpected(build_reason(written.error()));
    }
    return {};
}

void remove_stale(const std::string& update_folder, std::uint64_t keep,
                  const std::vector<Sha256>& keep_downloads) {
    const auto packages = packages_folder(update_folder);
    for_each_name(packages, [&](const std::string& name) {
        if (version_named(name) == keep) return;
        (void)os::remove_tree(os::join(packages, name));
    });
    const auto downloads = downloads_folder(update_folder);
    for_each_name(downloads, [&](const std::string& name) {
        const auto hash = sha256_from_hex(std::string_view(name).substr(0, 64));
        if (hash && std::ranges::find(keep_downloads, *hash) != keep_downloads.end()) return;
        (void)os::remove_tree(os::join(downloads, name));
    });
}

} // namespace service
