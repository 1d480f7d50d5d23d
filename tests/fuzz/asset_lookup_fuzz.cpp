// Any path asked of the asset table: never a crash; a hit is exactly the key asked for (with
// its leading "/"), and it decompresses to the size recorded for it.
#include "host/asset_table.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string path(reinterpret_cast<const char*>(data), size);
    const host::Asset* asset = host::find_asset(path);
    if (!asset) return 0;
    if (asset->key != (path.starts_with('/') ? path : "/" + path)) std::abort();
    auto bytes = host::decompress(*asset);
    if (!bytes || bytes->size() != asset->size) std::abort();
    return 0;
}
