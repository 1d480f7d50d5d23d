#include "service/minisign.h"

#include "service/sodium_ready.h"

#include <algorithm>
#include <sodium.h>
#include <vector>

namespace service {

namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment:";
constexpr std::string_view trusted_prefix = "trusted comment: ";

// The lines of a text, each without its "\n" or "\r\n"; a last line break ends the last line
// rather than opening an empty one.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Exactly `size` bytes in standard base64 with its padding, and nothing else on the line.
template <std::size_t size>
std::optional<std::array<std::uint8_t, size>> decode_base64(std::string_view text) {
    if (text.size() != (size + 2) / 3 * 4) return std::nullopt;
    std::array<std::uint8_t, size> bytes;
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                          &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length != size || end != text.data() + text.size())
        return std::nullopt;
    return bytes;
}

template <std::size_t size, std::size_t from>
std::array<std::uint8_t, size> slice(const std::array<std::uint8_t, from>& bytes,
                                     std::size_t offset) {
    std::array<std::uint8_t, size> part;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), size, part.begin());
    return part;
}

bool verify(const std::array<std::uint8_t, 64>& signature, std::string_view message,
            const std::array<std::uint8_t, 32>& key) {
    return crypto_sign_verify_detached(signature.data(),
                                       reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), key.data()) == 0;
}

} // namespace

std::optional<MinisignKey> read_minisign_key(std::string_view text) {
    auto lines = lines_of(text);
    if (lines.size() == 2 && lines[0].starts_with(untrusted_prefix)) lines.erase(lines.begin());
    if (lines.size() != 1) return std::nullopt;
    // "Ed", the key id, the Ed25519 public key.
    auto bytes = decode_base64<42>(lines[0]);
    if (!bytes || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::nullopt;
    return MinisignKey{slice<8>(*bytes, 2), slice<32>(*bytes, 10)};
}

std::optional<MinisignSignature> read_minisign_signature(std::string_view text) {
    auto lines = lines_of(text);
    if (lines.size() != 4 || !lines[0].starts_with(untrusted_prefix) ||
        !lines[2].starts_with(trusted_prefix))
        return std::nullopt;
    // "Ed" or "ED", the key id, the signature.
    auto bytes = decode_base64<74>(lines[1]);
    auto global = decode_base64<64>(lines[3]);
    if (!bytes || !global || (*bytes)[0] != 'E' || ((*bytes)[1] != 'd' && (*bytes)[1] != 'D'))
        return std::nullopt;
    MinisignSignature signature;
    signature.prehashed = (*bytes)[1] == 'D';
    signature.key_id = slice<8>(*bytes, 2);
    signature.signature = slice<64>(*bytes, 10);
    signature.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
    signature.global_signature = *global;
    return signature;
}

SignatureCheck check_signature(const MinisignKey& key, const MinisignSignature& signature,
                               std::string_view message) {
    make_sodium_ready();
    // Key ids are no secret: a plain comparison says which key signed.
    if (signature.key_id != key.id) return SignatureCheck::other_key;
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash;
    std::string_view signed_bytes = message;
    if (signature.prehashed) {
        crypto_generichash(hash.data(), hash.size(),
                           reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                           nullptr, 0);
        signed_bytes = std::string_view(reinterpret_cast<const char*>(hash.data()), hash.size());
    }
    if (!verify(signature.signature, signed_bytes, key.key)) return SignatureCheck::bad;
    // The global signature covers the signature and the trusted comment after it.
    std::string global(signature.signature.begin(), signature.signature.end());
    global += signature.trusted_comment;
    if (!verify(signature.global_signature, global, key.key)) return SignatureCheck::bad;
    return SignatureCheck::good;
}

} // namespace service
