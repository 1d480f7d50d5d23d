// Any Brotli stream as an entry of the asset table, with any recorded size up to 64 KiB: the
// input is the size (four bytes, little-endian, modulo 64 KiB) and then the stream. Never a crash,
// never a read beyond the stream (it lies in a buffer of exactly its size, and the fuzz build
// compiles the decoder with AddressSanitizer too), and never more output than the recorded size:
// an entry that decodes has exactly that size, and the library's streaming decoder, given room
// for one byte more, agrees with it byte for byte. (Bigger sizes only slow the fuzzer down, by
// the buffers' allocation: the decoder's bounds do not depend on them.)
#include "host/asset_table.h"

#include <algorithm>
#include <brotli/decode.h>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr std::size_t size_limit = 1 << 16;

// The whole stream decoded into at most `room` bytes; nothing when it is damaged, does not end,
// or needs more room.
std::optional<std::string> decode_streaming(std::string_view stream, std::size_t room) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    std::string out(room, '\0');
    auto next_in = reinterpret_cast<const std::uint8_t*>(stream.data());
    std::size_t available_in = stream.size();
    auto next_out = reinterpret_cast<std::uint8_t*>(out.data());
    std::size_t available_out = out.size();
    auto result = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in,
                                                &available_out, &next_out, nullptr);
    if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
    out.resize(room - available_out);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::size_t recorded =
        (data[0] | data[1] << 8 | data[2] << 16 | std::size_t(data[3]) << 24) % size_limit;
    const std::size_t stream_size = size - 4;
    auto stream = std::make_unique<char[]>(stream_size);
    std::copy(data + 4, data + size, stream.get());
    const host::Asset asset{"/fuzzed", {stream.get(), stream_size}, recorded, "text/plain"};

    auto bytes = host::decompress(asset);
    auto reference = decode_streaming(asset.compressed, recorded + 1);
    if (bytes) {
        if (bytes->size() != recorded || reference != bytes) std::abort();
    } else if (reference && reference->size() == recorded) {
        std::abort();
    }
    return 0;
}
