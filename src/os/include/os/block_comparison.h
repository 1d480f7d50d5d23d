#pragma once
// The comparison loop of same_contents, the same for both back ends; each brings its own reads.

#include "os/os.h"

#include <cstddef>
#include <functional>
#include <span>

namespace os {

// Fills the buffer from one file and gives the bytes read: fewer only at its end.
using ReadBlock = std::function<Result<std::size_t>(std::span<char> buffer)>;

// Reads both files block by block, in blocks that stay in the processor's cache between the read
// and the comparison; reports and stops as same_contents() says.
Result<bool> compare_blocks(const ReadBlock& first, const ReadBlock& second,
                            const CopyProgress& progress);

} // namespace os
