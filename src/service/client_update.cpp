/*
 * Checks mirrors for a newer signed client package, downloads and installs it, and supplies news
 * from manifests kept on disk. check_update takes the first mirror whose manifest passes the
 * signature, version and expiry checks, and returns its text and signature in a PendingUpdate.
 * apply_update verifies that pair again, plans against the installed package, fetches the objects,
 * builds the package and switches to it last. The calls share no memory, only the update folder,
 * whose state is read afresh each time. Failures come back as messages to show the player.
 */
#include "service/client_update.h"

#include "os/http.h"
#include "os/os.h"
#include "service/object_fetch.h"
#include "service/package_build.h"
#include "service/update_http.h"
#include "service/update_plan.h"
#include "service/update_store.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace service {
namespace {

// 16 MiB for a manifest and 64 KiB for a signature, applied both to downloads and to the copies
// kept on disk.
constexpr std::size_t manifest_limit = 16 << 20;
constexpr std::size_t signature_limit = 64 << 10;

const Message can_play = "Можно играть с текущим клиентом.";

// Adds the closing sentence itself, so `reason` must come without a full stop and without
// can_play.
Unexpected<Message> update_failed(const Message& reason) {
    return unexpected("Не удалось обновить клиент: " + reason + ". " + can_play);
}

// A manifest and its signature that check out with the key, or why they do not.
Expected<Manifest, Message> trusted_manifest(std::string_view text, std::string_view signature,
                                             const MinisignKey& key, std::uint64_t applied) {
    Manifest manifest;
    // Fills `manifest` along with its verdict. Nothing is read from it before the verdict is good,
    // so the version and expiry below come from signed text.
    switch (check_signed_manifest(key, text, signature, manifest)) {
    case ManifestTrust::good:
        break;
    case ManifestTrust::unreadable_signature:
        return unexpected(Message("подпись обновления не читается"));
    case ManifestTrust::other_key:
        return unexpected(Message("обновление подписано чужим ключом"));
    case ManifestTrust::bad_signature:
        return unexpected(Message("подпись обновления не сходится"));
    case ManifestTrust::unreadable:
        return unexpected(Message("список файлов обновления повреждён"));
    }
    // An equal version passes, and the callers take it to mean that there is nothing to do. With
    // version 7 installed, 6 is refused, 7 means up to date and 8 is an update. Refusing older
    // ones keeps a mirror with an old but validly signed manifest from taking the client back.
    if (manifest.version < applied)
        return unexpected(Message("обновление старее установленного клиента"));
    // The second named in `expires` already counts as expired.
    if (manifest.expires <=
        std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now()))
        return unexpected(Message("срок действия обновления истёк"));
    return manifest;
}

// With no package installed the answer is 0, so a manifest of any version passes the check for
// older ones.
std::uint64_t applied_version(const std::optional<InstalledPackage>& current) {
    return current ? current->version : 0;
}

// The text is kept beside the parsed manifest because the signature covers those exact bytes; a
// manifest written out again might not match it.
struct FetchedManifest {
    std::string text;
    std::string signature;
    Manifest manifest;
};

// File names are appended to `mirror` directly, so it has to end with a slash.
Expected<FetchedManifest, Message> fetch_manifest(os::HttpClient& client, const std::string& mirror,
                                                  const MinisignKey& key, std::uint64_t applied,
                                                  const std::stop_token& stop) {
    auto text = fetch_text(client, mirror + "manifest.json", manifest_limit,
                           "список файлов обновления слишком велик", stop);
    if (!text) return unexpected(text.error());
    auto signature = fetch_text(client, mirror + "manifest.json.minisig", signature_limit,
                                "подпись обновления слишком велика", stop);
    if (!signature) return unexpected(signature.error());
    auto manifest = trusted_manifest(*text, *signature, key, applied);
    if (!manifest) return unexpected(manifest.error());
    return FetchedManifest{std::move(*text), std::move(*signature), std::move(*manifest)};
}

std::string latest_manifest(const std::string& update_folder) {
    return os::join(update_folder, "latest.manifest.json");
}

std::string latest_signature(const std::string& update_folder) {
    return latest_manifest(update_folder) + ".minisig";
}

// The newest manifest a check verified, kept for the news of a start without network. Best
// effort: the news then come from the package in use.
void remember_latest(const std::optional<std::string>& launcher_folder,
                     const FetchedManifest& fetched) {
    auto folder = writable_update_folder(launcher_folder);
    if (!folder) return;
    // The same text is already stored, so repeated checks do not rewrite it.
    if (auto kept = os::read_file(latest_manifest(*folder), manifest_limit);
        kept && *kept == fetched.text)
        return;
    // The manifest is written only once its signature is stored. Should the second write fail, the
    // old manifest lies beside a signature that does not fit it, and stored_update_news passes
    // over such a pair.
    if (os::write_file_atomically(latest_signature(*folder), fetched.signature))
        (void)os::write_file_atomically(latest_manifest(*folder), fetched.text);
}

// The mirror that answered the check first, then the others in the profile's order.
std::vector<std::string> mirrors_for(const PendingUpdate& update, const UpdateSource& source) {
    // The update's mirror is used only if the profile still lists it, so a PendingUpdate cannot
    // bring in an address of its own. With A, B and C listed and B having answered, the order is
    // B, A, C.
    std::vector<std::string> mirrors;
    if (std::ranges::find(source.urls, update.mirror) != source.urls.end())
        mirrors.push_back(update.mirror);
    for (const auto& url : source.urls)
        if (url != update.mirror) mirrors.push_back(url);
    return mirrors;
}

// The fetch and its staging fit on the update folder's volume: the fetched files become the
// package's by a second name, and the unchanged ones too unless the current package lies on
// another volume, where they are copied.
Expected<void, Message> check_room(const UpdatePlan& plan, const std::string& update_folder,
                                   const std::optional<InstalledPackage>& current,
                                   std::size_t manifest_bytes) {
    auto free = os::free_space(update_folder);
    // When the free space cannot be told, the update goes ahead, and a full disk shows up as a
    // failure of a later step.
    if (!free) return {};
    auto here = os::attributes(update_folder);
    auto there = current ? os::attributes(current->folder) : std::nullopt;
    const bool copies = here && there && here->id.volume != there->id.volume;
    const std::uint64_t needed =
        plan.bytes_to_fetch + (copies ? plan.bytes_on_disk : 0) + 2 * manifest_bytes;
    if (needed <= *free) return {};
    constexpr std::uint64_t mebibyte = 1 << 20;
    // Rounds up, so the player is not told too small a number: 1 byte short gives 1, and 1,048,577
    // bytes short give 2. The subtraction cannot wrap, because enough room has returned already.
    const auto missing = (needed - *free + mebibyte - 1) / mebibyte;
    return unexpected("Недостаточно места на диске: нужно ещё " + std::to_string(missing) +
                      " МБ. " + can_play);
}

// The package this update folder has in use, which its clean-up keeps.
std::uint64_t version_in_use(const std::string& update_folder,
                             const std::optional<InstalledPackage>& current) {
    if (current && current->folder == package_folder(update_folder, current->version))
        return current->version;
    // The package in use lies elsewhere or there is none, so no version in this folder is named
    // for keeping.
    return std::numeric_limits<std::uint64_t>::max();
}

std::vector<Sha256> hashes_of(const std::vector<ObjectToFetch>& objects) {
    std::vector<Sha256> hashes;
    for (const auto& object : objects)
        hashes.push_back(object.sha256);
    return hashes;
}

} // namespace

Expected<UpdateCheck, Message> check_update(const UpdateSource& source,
                                            const std::optional<std::string>& launcher_folder,
                                            const std::stop_token& stop) {
    const auto current = newest_package(launcher_folder, source.key);
    const auto applied = applied_version(current);
    std::vector<Message> reasons;
    os::HttpClient client;
    for (const auto& mirror : source.urls) {
        auto fetched = fetch_manifest(client, mirror, source.key, applied, stop);
        // Looked at before the error, so that a stop by the player is not listed as a mirror's
        // failure and the next mirror is not tried.
        if (stop.stop_requested()) return unexpected(stopped_message);
        if (!fetched) {
            reasons.push_back(fetched.error());
            continue;
        }
        remember_latest(launcher_folder, *fetched);
        UpdateCheck check{std::nullopt, fetched->manifest.news};
        // Older versions were refused in trusted_manifest, so whatever gets past this line is
        // newer.
        if (fetched->manifest.version == applied) return check;
        // A missing writable folder does not fail the check; apply_update reports it when the
        // player goes ahead.
        auto writable = writable_update_folder(launcher_folder);
        const std::string folder = writable ? *writable : "";
        auto plan = plan_update(fetched->manifest, current, folder, stop);
        if (!plan) return unexpected(plan.error());
        // The file count starts at 0 and is filled in below. The text and signature are moved out
        // of `fetched`, whose news were copied into `check` before.
        PendingUpdate pending{fetched->manifest.version,     0,
                              plan->bytes_to_fetch,          std::move(fetched->text),
                              std::move(fetched->signature), mirror};
        // Counts the objects that still need the network: one of 10 bytes with 4 kept counts, one
        // with all 10 kept does not.
        for (const auto& object : plan->to_fetch)
            if (bytes_kept(folder, object) < object.size) pending.files_to_fetch += 1;
        check.pending = std::move(pending);
        return check;
    }
    // Reached only when no mirror gave a usable manifest; the message joins the reason of each
    // one.
    return unexpected("Обновление клиента недоступно: " + joined_reasons(reasons) + ".");
}

Expected<void, Message> apply_update(const PendingUpdate& update, const UpdateSource& source,
                                     const std::optional<std::string>& launcher_folder,
                                     const FileWork& work) {
    const auto current = newest_package(launcher_folder, source.key);
    // Checked again because time has passed since check_update: the manifest may have expired, or
    // a newer package may have been installed.
    auto manifest =
        trusted_manifest(update.manifest, update.signature, source.key, applied_version(current));
    if (!manifest) return update_failed(manifest.error());
    // The package is already in use, which is a success without work.
    if (manifest->version == applied_version(current)) return {};
    auto folder = writable_update_folder(launcher_folder);
    if (!folder) return update_failed(folder.error());
    // A folder that cannot be locked (a file system without locks) is worked on without.
    auto lock = os::FolderLock::take(*folder);
    if (!lock && lock.error() == os::folder_busy())
        return update_failed("обновление уже загружает другой лаунчер");
    // Planned anew now that the folder is taken, since its contents may have changed since the
    // check.
    auto plan = plan_update(*manifest, current, *folder, work.stop);
    if (!plan) {
        if (work.stop.stop_requested()) return unexpected(stopped_message);
        return update_failed(plan.error());
    }
    // Runs before check_room, so the space it frees counts towards the update.
    remove_stale(*folder, version_in_use(*folder, current), hashes_of(plan->to_fetch));
    // Passed on as it is: this message already ends with can_play, which update_failed would add a
    // second time.
    if (auto room = check_room(*plan, *folder, current, update.manifest.size()); !room)
        return unexpected(room.error());

    Progress progress{0, plan->bytes_to_fetch, 0, plan->to_fetch.size(), Stage::copying};
    auto report = [&](std::uint64_t fetched) {
        // Capped so that the reported bytes never pass the total. `report` refers to `progress`
        // itself, so changes made to its stage and file count below show in the next report.
        progress.bytes_done = std::min(fetched, progress.bytes_total);
        if (work.report) work.report(progress);
    };
    report(0);
    auto fetched =
        fetch_objects(plan->to_fetch, mirrors_for(update, source), *folder, report, work.stop);
    if (!fetched) {
        if (work.stop.stop_requested()) return unexpected(stopped_message);
        return update_failed(fetched.error());
    }
    progress.files_done = progress.files_total;
    progress.stage = Stage::finishing;
    report(progress.bytes_total);
    auto built = build_package(*folder, *manifest, plan->on_disk, work.stop);
    if (!built) {
        if (work.stop.stop_requested()) return unexpected(stopped_message);
        return update_failed(built.error());
    }
    // The switch comes after the package is fully built, so any earlier failure or stop leaves the
    // current package in use.
    if (auto switched =
            switch_to_package(*folder, manifest->version, update.manifest, update.signature);
        !switched)
        return update_failed(switched.error());
    // Only after the switch may the previous package go, so the version to keep is now the new
    // one.
    remove_stale(*folder, manifest->version, {});
    return {};
}

std::vector<ProfileNews> stored_update_news(const UpdateSource& source,
                                            const std::optional<std::string>& launcher_folder) {
    std::optional<Manifest> newest;
    if (auto current = newest_package(launcher_folder, source.key)) newest = current->manifest;
    for (const auto& folder : {own_update_folder(launcher_folder), personal_update_folder()}) {
        if (!folder) continue;
        auto text = os::read_file(latest_manifest(*folder), manifest_limit);
        auto signature = os::read_file(latest_signature(*folder), signature_limit);
        Manifest latest;
        // The stored pair is verified again because it comes from disk. Its expiry is not looked
        // at, so news remain available after a long time offline. On equal versions the one found
        // first stays.
        if (text && signature &&
            check_signed_manifest(source.key, *text, *signature, latest) == ManifestTrust::good &&
            (!newest || latest.version > newest->version))
            newest = std::move(latest);
    }
    if (!newest) return {};
    return newest->news;
}

std::vector<ProfileNews> stored_update_news(const std::optional<std::string>& launcher_folder) {
    auto source = profile_update_source(built_in_profile());
    if (!source) return {};
    return stored_update_news(*source, launcher_folder);
}

// Without an update section or with a key that does not parse there is no source, and the callers
// then have nothing to check against.
std::optional<UpdateSource> profile_update_source(const Profile& profile) {
    if (!profile.update) return std::nullopt;
    auto key = read_minisign_key(profile.update->public_key);
    if (!key) return std::nullopt;
    return UpdateSource{profile.update->urls, *key};
}

} // namespace service
