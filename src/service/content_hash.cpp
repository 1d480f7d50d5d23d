/*
 * Computes SHA-256 with libsodium, over bytes in memory or a file read block by block, and turns
 * digests into hex and back. Both ways of hashing run through one Sha256Stream: constructing it
 * starts the state, add feeds it bytes in order, digest ends it. A file that cannot be read to its
 * end yields a message, not a digest of the part read.
 */
#include "service/content_hash.h"

#include "os/os.h"
#include "service/file_work.h"
#include "service/sodium_ready.h"

#include <sodium.h>

namespace service {

namespace {

// A state that outgrew these bytes would be written past their end, so it must fail the build.
static_assert(sizeof(crypto_hash_sha256_state) <= 128 && alignof(crypto_hash_sha256_state) <= 16,
              "Sha256Stream keeps libsodium's state in its own bytes");

crypto_hash_sha256_state* state_of(std::array<unsigned char, 128>& bytes) {
    return reinterpret_cast<crypto_hash_sha256_state*>(bytes.data());
}

const unsigned char* unsigned_bytes(std::string_view bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.data());
}

} // namespace

Sha256Stream::Sha256Stream() {
    make_sodium_ready();
    crypto_hash_sha256_init(state_of(state_));
}

void Sha256Stream::add(std::string_view bytes) {
    crypto_hash_sha256_update(state_of(state_), unsigned_bytes(bytes), bytes.size());
}

// Finalizing uses the state up: one digest per stream, and no add after it.
Sha256 Sha256Stream::digest() {
    Sha256 hash;
    crypto_hash_sha256_final(state_of(state_), hash.data());
    return hash;
}

Sha256 sha256(std::string_view bytes) {
    Sha256Stream stream;
    stream.add(bytes);
    return stream.digest();
}

Expected<Sha256, Message> sha256_of_file(const std::string& path, std::stop_token stop,
                                         const std::function<void(std::uint64_t)>& read) {
    Sha256Stream stream;
    auto done = os::read_in_blocks(path, [&](std::string_view block) { stream.add(block); },
                                   {read, std::move(stop)});
    if (!done) {
        if (done.error() == os::copy_stopped()) return unexpected(stopped_message);
        return unexpected("Не удалось прочитать " + os::folder_text(path) + ": " +
                          os::error_text(done.error()));
    }
    return stream.digest();
}

std::string to_hex(const Sha256& hash) {
    // sodium_bin2hex also writes a closing zero, so 32 bytes take 65 characters; the last is
    // dropped below.
    std::string hex(hash.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), hash.data(), hash.size());
    hex.pop_back();
    return hex;
}

std::optional<Sha256> sha256_from_hex(std::string_view hex) {
    Sha256 hash;
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, sodium_hex2bin stops at a non-hex character and still returns 0: a 'g'
    // after ten digits leaves length at 5.
    if (hex.size() != hash.size() * 2 ||
        sodium_hex2bin(hash.data(), hash.size(), hex.data(), hex.size(), nullptr, &length, &end) !=
            0 ||
        length != hash.size() || end != hex.data() + hex.size())
        return std::nullopt;
    return hash;
}

} // namespace service
