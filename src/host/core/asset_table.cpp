#include "host/asset_table.h"

#include <brotli/decode.h>

namespace host {

const Asset* find_asset(std::string_view path) {
    // Every key has its one leading "/", so the comparison starts behind it.
    auto relative = path.starts_with('/') ? path.substr(1) : path;
    for (const auto& asset : embedded_assets())
        if (asset.key.substr(1) == relative) return &asset;
    return nullptr;
}

std::optional<std::string> decompress(const Asset& asset) {
    std::string bytes(asset.size, '\0');
    std::size_t decoded = bytes.size();
    auto result = BrotliDecoderDecompress(
        asset.compressed.size(), reinterpret_cast<const std::uint8_t*>(asset.compressed.data()),
        &decoded, reinterpret_cast<std::uint8_t*>(bytes.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) return std::nullopt;
    return bytes;
}

} // namespace host
