#include "service/minisign.h"

#include <gtest/gtest.h>

namespace {

using service::SignatureCheck;

// Made with Debian's minisign 0.11: two key pairs (`minisign -G -W`, their secret keys thrown
// away), then `minisign -S` (prehashed), `minisign -S -l` (the legacy form over the message
// itself) of `message` with key A, and `minisign -S` of it with key B, each with the trusted
// comment "valdoro manifest version 7".
const std::string message = "{\"format\": 1}\n";
const std::string key_a = "untrusted comment: minisign public key 7B07429ACF641793\n"
                          "RWSTF2TPmkIHe5K2mgGRSFMJL4kZuVxmw4uS2hnIt2tIkgSaAIK+J9Ws\n";
const std::string key_b = "untrusted comment: minisign public key 742021040AD67CB0\n"
                          "RWSwfNYKBCEgdI7vOFn/AAY1VZkjvJFg7QZme3Qnb1RZj2REQ3xVd+MB\n";
const std::string signature_a =
    "untrusted comment: signature from minisign secret key\n"
    "RUSTF2TPmkIHe56zlQ587TlKR5H32xUXfRPLJoNJcMWMeDNhDGU9hWKgg3B7M0HG/vM2qLXrw+vOe14TCRtyHqTfSajtt4"
    "EfLQM=\n"
    "trusted comment: valdoro manifest version 7\n"
    "F7TjfoCEo82P41ApIqraYbcyjKQs3/9CsW2CzC5udEGjsZ0dhNEZn37PXlGyYbxH7DSopf6+ONrDRm4e+lhzDQ==\n";
const std::string legacy_signature_a =
    "untrusted comment: signature from minisign secret key\n"
    "RWSTF2TPmkIHe3nwaTTVsNhfZazajgn2F7+TvdEi3KZmjaC5kE1GNTJbJetHBAAamZ9SnlHsv0xunTuzJlJT6pr63pgP6h"
    "pmVA0=\n"
    "trusted comment: valdoro manifest version 7\n"
    "4jxZlYmfTEXRYJ5a8h0kZsNIoDyBLAKNaVx0UN5yrOVzv0a9feyRAvHAMpbfR41LSAaZWiZgLi0+Hi7YTO+ODQ==\n";
const std::string signature_b =
    "untrusted comment: signature from minisign secret key\n"
    "RUSwfNYKBCEgdAn61etn7vsP45A7q1JAB5iF04sQHVMsvj43fkWaD3T1EyqjNYePw+p4WgT2nUOE+JyWNuZuTyNeIBku9g"
    "UKpAc=\n"
    "trusted comment: valdoro manifest version 7\n"
    "Qa28OTWwg87aGpVx8a+qxsg4bXJtM+PlIhMrk9XvMmtkM6c8eUoDLbsMZvO+lgrAALU/Z16ucf9iVIlQ/LdXCA==\n";

// The text with its first `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

std::string crlf(const std::string& text) {
    std::string lines;
    for (char c : text)
        lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return lines;
}

std::string line(const std::string& text, int number) {
    std::size_t start = 0;
    for (int i = 0; i < number; ++i)
        start = text.find('\n', start) + 1;
    return text.substr(start, text.find('\n', start) - start);
}

TEST(MinisignKey, ReadsTheLineOrThePublicKeyFile) {
    auto key = service::read_minisign_key(key_a);
    ASSERT_TRUE(key);
    // minisign prints the id as a little-endian number.
    EXPECT_EQ(key->id,
              (std::array<std::uint8_t, 8>{0x93, 0x17, 0x64, 0xcf, 0x9a, 0x42, 0x07, 0x7b}));
    const std::string base64 = line(key_a, 1);
    for (const auto& text : {base64, base64 + "\n", base64 + "\r\n", crlf(key_a)}) {
        auto same = service::read_minisign_key(text);
        ASSERT_TRUE(same) << text;
        EXPECT_EQ(same->key, key->key);
        EXPECT_EQ(same->id, key->id);
    }

    const std::string refused[] = {
        "",
        "\n",
        base64.substr(1),
        base64 + "A",
        base64.substr(0, 55) + "=",
        " " + base64,
        base64 + " ",
        replaced(base64, "RWS", "RWC"),
        // The algorithm is "Ed" only; "ED" would be a signature's.
        replaced(base64, "RWS", "RUS"),
        // A comment line that is not one, a second key, a blank line between.
        "comment: minisign public key\n" + base64,
        base64 + "\n" + base64,
        "untrusted comment: a\n\n" + base64,
        // A signature is no key.
        line(signature_a, 1),
    };
    for (const auto& text : refused)
        EXPECT_FALSE(service::read_minisign_key(text)) << text;
}

TEST(MinisignSignature, ReadsBothAlgorithmsAndTheTrustedComment) {
    auto prehashed = service::read_minisign_signature(signature_a);
    ASSERT_TRUE(prehashed);
    EXPECT_TRUE(prehashed->prehashed);
    EXPECT_EQ(prehashed->trusted_comment, "valdoro manifest version 7");
    EXPECT_EQ(prehashed->key_id, service::read_minisign_key(key_a)->id);

    auto legacy = service::read_minisign_signature(legacy_signature_a);
    ASSERT_TRUE(legacy);
    EXPECT_FALSE(legacy->prehashed);

    auto windows_lines = service::read_minisign_signature(crlf(signature_a));
    ASSERT_TRUE(windows_lines);
    EXPECT_EQ(windows_lines->trusted_comment, "valdoro manifest version 7");
    EXPECT_TRUE(service::read_minisign_signature(signature_a.substr(0, signature_a.size() - 1)));
}

TEST(MinisignSignature, RefusesWhatIsNotOne) {
    const std::string refused[] = {
        "",
        signature_a.substr(0, signature_a.find("trusted comment: valdoro")),
        signature_a + "one line too many\n",
        replaced(signature_a, "untrusted comment:", "comment:"),
        replaced(signature_a, "trusted comment: valdoro", "trusted: valdoro"),
        // An unknown algorithm, a signature a byte short, a global signature a byte long.
        replaced(signature_a, "RUST", "RXST"),
        replaced(signature_a, "EfLQM=", "EfLQ=="),
        replaced(signature_a, "lhzDQ==", "lhzDQAA="),
        // Base64 that is not, and padding bits that are not zero.
        replaced(signature_a, "RUST", "RU$T"),
        replaced(signature_a, "EfLQM=", "EfLQN="),
        replaced(signature_a, "lhzDQ==", "lhzDR=="),
        key_a,
    };
    for (const auto& text : refused)
        EXPECT_FALSE(service::read_minisign_signature(text)) << text;
}

TEST(MinisignCheck, TellsAGoodSignatureFromAnotherKeyAndAChange) {
    auto key = *service::read_minisign_key(key_a);
    struct Case {
        const char* what;
        std::string signature;
        std::string message;
        SignatureCheck check;
    } cases[] = {
        {"prehashed", signature_a, message, SignatureCheck::good},
        {"legacy", legacy_signature_a, message, SignatureCheck::good},
        {"another key", signature_b, message, SignatureCheck::other_key},
        {"a changed message", signature_a, message + " ", SignatureCheck::bad},
        {"a changed message, legacy", legacy_signature_a, "{\"format\": 2}\n", SignatureCheck::bad},
        {"an empty message", signature_a, "", SignatureCheck::bad},
        {"a changed trusted comment", replaced(signature_a, "version 7", "version 8"), message,
         SignatureCheck::bad},
        {"a trusted comment cut short", replaced(signature_a, "version 7", "version "), message,
         SignatureCheck::bad},
        {"a changed signature byte", replaced(signature_a, "RUSTF2TPmkIHe56z", "RUSTF2TPmkIHe57z"),
         message, SignatureCheck::bad},
        // Relabelled as the other algorithm: checked over the wrong bytes.
        {"prehashed relabelled legacy", replaced(signature_a, "RUST", "RWST"), message,
         SignatureCheck::bad},
        {"legacy relabelled prehashed", replaced(legacy_signature_a, "RWST", "RUST"), message,
         SignatureCheck::bad},
        // Key B's signature claiming key A's id.
        {"another key's signature under this id",
         replaced(signature_b, "RUSwfNYKBCEgdA", "RUSTF2TPmkIHe5"), message, SignatureCheck::bad},
        {"a global signature from another signature",
         replaced(signature_a, line(signature_a, 3), line(legacy_signature_a, 3)), message,
         SignatureCheck::bad},
    };
    for (const auto& c : cases) {
        auto signature = service::read_minisign_signature(c.signature);
        ASSERT_TRUE(signature) << c.what;
        EXPECT_EQ(service::check_signature(key, *signature, c.message), c.check) << c.what;
    }
    auto other = *service::read_minisign_key(key_b);
    EXPECT_EQ(
        service::check_signature(other, *service::read_minisign_signature(signature_b), message),
        SignatureCheck::good);
}

} // namespace
