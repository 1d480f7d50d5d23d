#include "os/block_comparison.h"

#include <cstring>
#include <vector>

namespace os {

namespace {
constexpr std::size_t block_size = 128 << 10;
} // namespace

Result<bool> compare_blocks(const ReadBlock& first, const ReadBlock& second,
                            const CopyProgress& progress) {
    std::vector<char> left(block_size), right(block_size);
    for (;;) {
        if (progress.stop.stop_requested()) return unexpected(copy_stopped());
        auto n = first(left);
        if (!n) return unexpected(n.error());
        auto m = second(right);
        if (!m) return unexpected(m.error());
        if (*n != *m || std::memcmp(left.data(), right.data(), *n) != 0) return false;
        if (*n == 0) return true;
        if (progress.copied) progress.copied(*n);
    }
}

Result<void> read_blocks(const ReadBlock& read,
                         const std::function<void(std::string_view block)>& block,
                         const CopyProgress& progress) {
    std::vector<char> buffer(block_size);
    for (;;) {
        if (progress.stop.stop_requested()) return unexpected(copy_stopped());
        auto n = read(buffer);
        if (!n) return unexpected(n.error());
        if (*n == 0) return {};
        block(std::string_view(buffer.data(), *n));
        if (progress.copied) progress.copied(*n);
    }
}

} // namespace os
