#pragma once
// minisign's public keys and signatures (Ed25519; the prehashed form signs the BLAKE2b-512 of the
// file), read and checked with libsodium. The trusted comment is signed too, by the global
// signature over the signature and the comment.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace service {

struct MinisignKey {
    std::array<std::uint8_t, 8> id;
    std::array<std::uint8_t, 32> key;
};

// The key's base64 line ("RW…"), or a .pub file's text (an untrusted comment line, then that
// line). Nothing for anything else.
std::optional<MinisignKey> read_minisign_key(std::string_view text);

struct MinisignSignature {
    // "ED": the signature is over the BLAKE2b-512 of the message; "Ed": over the message itself.
    bool prehashed = true;
    std::array<std::uint8_t, 8> key_id;
    std::array<std::uint8_t, 64> signature;
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature;
};

// A .minisig file's text: "untrusted comment: …", the signature's base64, "trusted comment: …",
// the global signature's base64. Nothing for anything else.
std::optional<MinisignSignature> read_minisign_signature(std::string_view text);

enum class SignatureCheck {
    good,
    // Made with another key (its key id differs).
    other_key,
    // The message, the signature or its trusted comment was changed.
    bad,
};

SignatureCheck check_signature(const MinisignKey& key, const MinisignSignature& signature,
                               std::string_view message);

} // namespace service
