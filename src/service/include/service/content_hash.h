#pragma once
// SHA-256 of texts and files (libsodium), as the update manifest names every file by it.

#include "expected/expected.h"
#include "service/message.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace service {

using Sha256 = std::array<std::uint8_t, 32>;

// Bytes added block by block; `digest` ends it.
class Sha256Stream {
public:
    Sha256Stream();
    void add(std::string_view bytes);
    Sha256 digest();

private:
    alignas(16) std::array<unsigned char, 128> state_;
};

Sha256 sha256(std::string_view bytes);

// The file's SHA-256, read in blocks (memory stays the same whatever its size); `read` is told
// the bytes of each block. A stop request ends it with stopped_message. Fails with the system's
// text when the file cannot be read.
Expected<Sha256, Message> sha256_of_file(const std::string& path, std::stop_token stop = {},
                                         const std::function<void(std::uint64_t)>& read = {});

// 64 lowercase hex digits.
std::string to_hex(const Sha256& hash);
// Exactly 64 hex digits (either case); nothing for anything else.
std::optional<Sha256> sha256_from_hex(std::string_view hex);

} // namespace service
