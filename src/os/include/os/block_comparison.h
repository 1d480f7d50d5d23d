#pragma once
// The block loops of same_contents and read_in_blocks, the same for both back ends; each brings
// its own reads.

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

// Reads one file block by block to its end, handing each block on; reports and stops as
// read_in_blocks() says.
Result<void> read_blocks(const ReadBlock& read,
                         const std::function<void(std::string_view block)>& block,
                         const CopyProgress& progress);

} // namespace os
