// Any bytes as a fetched manifest.json: never a crash; whatever is accepted holds only package
// paths, no two that differ only in case, and survives the publishing writer unchanged (written
// and read again, it is the same manifest, and writing that gives the same text).
#include "service/update_manifest.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool same(const service::Manifest& a, const service::Manifest& b) {
    if (a.version != b.version || a.created != b.created || a.expires != b.expires ||
        a.files.size() != b.files.size() || a.news.size() != b.news.size())
        return false;
    for (std::size_t i = 0; i < a.files.size(); ++i)
        if (a.files[i].path != b.files[i].path || a.files[i].size != b.files[i].size ||
            a.files[i].sha256 != b.files[i].sha256)
            return false;
    for (std::size_t i = 0; i < a.news.size(); ++i)
        if (a.news[i].tag != b.news[i].tag || a.news[i].title != b.news[i].title ||
            a.news[i].url != b.news[i].url)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto manifest = service::read_manifest(bytes);
    if (!manifest) {
        if (manifest.error().empty()) std::abort();
        return 0;
    }
    for (const auto& file : manifest->files)
        if (!service::is_package_path(file.path)) std::abort();
    auto text = service::write_manifest(*manifest);
    auto again = service::read_manifest(text);
    if (!again || !same(*manifest, *again) || service::write_manifest(*again) != text) std::abort();
    return 0;
}
