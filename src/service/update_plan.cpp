#include "service/update_plan.h"

#include "os/os.h"
#include "service/file_work.h"

namespace service {
namespace {

// The hash of every file below `folder`, by hash; links are not followed into other places.
Expected<void, Message> hash_files(const std::string& folder, std::map<Sha256, std::string>& found,
                                   const std::stop_token& stop) {
    auto listing = os::list_folder(folder);
    if (!listing) return {};
    for (;;) {
        if (stop.stop_requested()) return unexpected(stopped_message);
        auto name = listing->next();
        if (!name || !*name) return {};
        const auto path = os::join(folder, **name);
        if (os::is_link(path)) continue;
        auto entry = os::attributes(path);
        if (!entry) continue;
        if (entry->kind == os::EntryKind::folder) {
            if (auto walked = hash_files(path, found, stop); !walked) return walked;
        } else if (entry->kind == os::EntryKind::file) {
            auto hash = sha256_of_file(path, stop);
            if (!hash && stop.stop_requested()) return unexpected(stopped_message);
            // A file that cannot be read is fetched instead.
            if (hash) found.emplace(*hash, path);
        }
    }
}

Expected<std::map<Sha256, std::string>, Message>
current_files(const std::optional<InstalledPackage>& current, const std::stop_token& stop) {
    std::map<Sha256, std::string> files;
    if (!current) return files;
    if (current->manifest) {
        for (const auto& file : current->manifest->files)
            files.emplace(file.sha256, package_file(current->folder, file.path));
        return files;
    }
    if (auto hashed = hash_files(current->folder, files, stop); !hashed)
        return unexpected(hashed.error());
    return files;
}

} // namespace

Expected<UpdatePlan, Message> plan_update(const Manifest& next,
                                          const std::optional<InstalledPackage>& current,
                                          const std::string& update_folder,
                                          const std::stop_token& stop) {
    auto files = current_files(current, stop);
    if (!files) return unexpected(files.error());
    UpdatePlan plan;
    std::map<Sha256, std::uint64_t> sizes;
    for (const auto& file : next.files) {
        // One content has one size: a manifest that says otherwise cannot be built from.
        if (auto [size, added] = sizes.emplace(file.sha256, file.size);
            !added && size->second != file.size)
            return unexpected(Message("список файлов обновления противоречив"));
    }
    std::map<Sha256, bool> planned;
    for (const auto& file : next.files) {
        if (auto there = files->find(file.sha256); there != files->end()) {
            plan.on_disk.emplace(file.sha256, there->second);
            plan.bytes_on_disk += file.size;
            continue;
        }
        if (!planned.emplace(file.sha256, true).second) continue;
        ObjectToFetch object{file.sha256, file.size, file.path};
        plan.bytes_to_fetch += object.size - bytes_kept(update_folder, object);
        plan.to_fetch.push_back(std::move(object));
    }
    return plan;
}

} // namespace service
