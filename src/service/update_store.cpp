#include "service/update_store.h"

#include "os/os.h"
#include "os/package_files.h"
#include "service/package.h"

#include <charconv>

namespace service {
namespace {

constexpr std::size_t manifest_limit = 16 << 20;
constexpr std::size_t signature_limit = 64 << 10;

std::optional<std::uint64_t> read_version(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    std::uint64_t version = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), version);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return version;
}

// Every file the manifest lists is there, a regular file of the listed size.
bool holds_every_file(const std::string& folder, const Manifest& manifest) {
    for (const auto& file : manifest.files) {
        auto found = os::attributes(package_file(folder, file.path));
        if (!found || found->kind != os::EntryKind::file || found->size != file.size) return false;
    }
    return true;
}

// The player may make and remove files in the folder (its download folder made first).
bool writable(const std::string& update_folder) {
    const auto downloads = downloads_folder(update_folder);
    if (!os::create_folders(downloads)) return false;
    const auto probe = os::join(downloads, "write-probe");
    auto made = os::GrowingFile::open(probe);
    if (!made) return false;
    (void)made->close();
    return os::remove_file(probe).has_value();
}

} // namespace

std::optional<std::string> own_update_folder(const std::optional<std::string>& launcher_folder) {
    if (auto root = find_package_root(launcher_folder)) return os::join(*root, "clientupdate");
    if (launcher_folder) return os::join(*launcher_folder, "clientupdate");
    return std::nullopt;
}

std::optional<std::string> personal_update_folder() {
    auto data = os::user_data_folder();
    if (!data) return std::nullopt;
    return os::join(*data, "clientupdate");
}

std::string packages_folder(const std::string& update_folder) {
    return os::join(update_folder, "packages");
}

std::string package_folder(const std::string& update_folder, std::uint64_t version) {
    return os::join(packages_folder(update_folder), std::to_string(version));
}

std::string package_manifest(const std::string& update_folder, std::uint64_t version) {
    return package_folder(update_folder, version) + ".manifest.json";
}

std::string package_signature(const std::string& update_folder, std::uint64_t version) {
    return package_manifest(update_folder, version) + ".minisig";
}

std::string current_marker(const std::string& update_folder) {
    return os::join(update_folder, "current");
}

std::string downloads_folder(const std::string& update_folder) {
    return os::join(update_folder, "download");
}

std::string download_part(const std::string& update_folder, const Sha256& hash) {
    return download_done(update_folder, hash) + ".part";
}

std::string download_done(const std::string& update_folder, const Sha256& hash) {
    return os::join(downloads_folder(update_folder), to_hex(hash));
}

Expected<std::string, Message>
writable_update_folder(const std::optional<std::string>& launcher_folder) {
    if (auto own = own_update_folder(launcher_folder); own && writable(*own)) return *own;
    auto personal = personal_update_folder();
    if (!personal) return unexpected(Message("не найдена папка для данных пользователя"));
    if (auto made = os::create_folders(downloads_folder(*personal)); !made)
        return unexpected("не удалось создать папку для обновлений: " +
                          os::error_text(made.error()));
    return *personal;
}

ManifestTrust check_signed_manifest(const MinisignKey& key, std::string_view manifest_text,
                                    std::string_view signature_text, Manifest& manifest) {
    auto signature = read_minisign_signature(signature_text);
    if (!signature) return ManifestTrust::unreadable_signature;
    switch (check_signature(key, *signature, manifest_text)) {
    case SignatureCheck::good:
        break;
    case SignatureCheck::other_key:
        return ManifestTrust::other_key;
    case SignatureCheck::bad:
        return ManifestTrust::bad_signature;
    }
    auto read = read_manifest(manifest_text);
    if (!read) return ManifestTrust::unreadable;
    manifest = std::move(*read);
    return ManifestTrust::good;
}

std::optional<InstalledPackage> current_package(const std::string& update_folder,
                                                const MinisignKey& key) {
    auto marker = os::read_file(current_marker(update_folder), 64);
    if (!marker) return std::nullopt;
    auto version = read_version(*marker);
    if (!version) return std::nullopt;
    auto text = os::read_file(package_manifest(update_folder, *version), manifest_limit);
    auto signature = os::read_file(package_signature(update_folder, *version), signature_limit);
    if (!text || !signature) return std::nullopt;
    Manifest manifest;
    if (check_signed_manifest(key, *text, *signature, manifest) != ManifestTrust::good ||
        manifest.version != *version)
        return std::nullopt;
    auto folder = package_folder(update_folder, *version);
    if (!holds_every_file(folder, manifest)) return std::nullopt;
    return InstalledPackage{std::move(folder), *version, std::move(manifest)};
}

std::optional<InstalledPackage> shipped_package(const std::optional<std::string>& launcher_folder) {
    auto folder = shipped_package_dir(launcher_folder);
    if (!folder) return std::nullopt;
    InstalledPackage shipped{*folder, 0, std::nullopt};
    // Packaging writes the manifest beside clientupdate/game; a package beside the launcher has
    // none.
    auto root = find_package_root(launcher_folder);
    if (!root || *folder != os::join(os::join(*root, "clientupdate"), "game")) return shipped;
    auto text =
        os::read_file(os::join(os::join(*root, "clientupdate"), "manifest.json"), manifest_limit);
    if (!text) return shipped;
    if (auto manifest = read_manifest(*text); manifest && holds_every_file(*folder, *manifest)) {
        shipped.version = manifest->version;
        shipped.manifest = std::move(*manifest);
    }
    return shipped;
}

std::optional<InstalledPackage> newest_package(const std::optional<std::string>& launcher_folder,
                                               const std::optional<MinisignKey>& key) {
    auto newest = shipped_package(launcher_folder);
    if (!key) return newest;
    for (const auto& folder : {own_update_folder(launcher_folder), personal_update_folder()}) {
        if (!folder) continue;
        auto current = current_package(*folder, *key);
        if (current && (!newest || current->version > newest->version)) newest = std::move(current);
    }
    return newest;
}

} // namespace service
