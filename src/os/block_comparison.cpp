#include "os/block_comparison.h"

#include <cstring>
#include <vector>

namespace os {

Result<bool> compare_blocks(const ReadBlock& first, const ReadBlock& second,
                            const CopyProgress& progress) {
    constexpr std::size_t block = 128 << 10;
    std::vector<char> left(block), right(block);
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

} // namespace os
