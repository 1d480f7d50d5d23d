/*
 * Checks SHA-256 hashing along each way in: a whole string, a stream fed in pieces, and a file
 * read from disk. The one-call `sha256` is first held to known digests, then serves as the
 * reference for the stream and the file. The file tests also cover progress reports, errors and
 * stopping, and the last test takes a digest to hex text and back.
 */
#include "service/content_hash.h"
#include "service/file_work.h"
#include "support/support.h"

#include <gtest/gtest.h>

namespace {

using service::sha256;
using service::to_hex;

TEST(Sha256, GivesTheStandardDigests) {
    struct Case {
        std::string bytes;
        std::string hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // Two blocks of the compression function.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(to_hex(sha256(c.bytes)), c.hex) << c.bytes.size() << " bytes";
}

TEST(Sha256, StreamInPiecesOfAnySizeGivesTheSameDigest) {
    std::string bytes(200003, '\0');
    // The low byte of i * 7 alone repeats every 256 bytes; the shifted part changes it every 512,
    // so position 512 holds 1 where position 0 holds 0.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 ^ i >> 9);
    // The sizes fall just below, on and just above the 64-byte block, and the last one feeds
    // everything at once. 200003 is 3125 blocks and 3 bytes, so the digest has to cover a partial
    // block too.
    for (std::size_t piece : {1u, 63u, 64u, 65u, 4096u, 200003u}) {
        service::Sha256Stream stream;
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            stream.add(std::string_view(bytes).substr(at, piece));
        EXPECT_EQ(stream.digest(), sha256(bytes)) << "pieces of " << piece;
    }
}

TEST(Sha256, OfAFileReadsItInBlocksAndReportsThem) {
    test::TempFolder folder;
    // Several read blocks, the last one short.
    std::string bytes((300 << 10) + 5, 'x');
    // Among equal bytes, full blocks hashed in the wrong order would give the same digest; one
    // different byte makes their order count.
    bytes[12345] = 'y';
    folder.write("big.bin", bytes);
    folder.write("empty", "");
    std::uint64_t reported = 0;
    // The callback gets the bytes of each read, not a running total, so the sum must come to
    // 307205.
    auto hash = service::sha256_of_file(folder.path("big.bin"), {},
                                        [&](std::uint64_t read) { reported += read; });
    ASSERT_TRUE(hash) << hash.error();
    EXPECT_EQ(*hash, sha256(bytes));
    EXPECT_EQ(reported, bytes.size());

    auto empty = service::sha256_of_file(folder.path("empty"));
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(*empty, sha256(""));
}

TEST(Sha256, OfAFileFailsWithTheReasonOrStops) {
    test::TempFolder folder;
    folder.write("file", "bytes");
    folder.make_folder("folder");

    auto missing = service::sha256_of_file(folder.path("missing"));
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find(folder.path("missing")), std::string::npos) << missing.error();
    EXPECT_NE(missing.error().find("(os error"), std::string::npos) << missing.error();
    EXPECT_FALSE(service::sha256_of_file(folder.path("folder")));

    std::stop_source stop;
    // The stop comes before the call, so even a five-byte file must give the stop message and no
    // digest.
    stop.request_stop();
    auto stopped = service::sha256_of_file(folder.path("file"), stop.get_token());
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), service::stopped_message);
}

std::string with_digit(std::string hex, std::size_t at, char digit) {
    hex[at] = digit;
    return hex;
}

TEST(Sha256, HexTextBothWays) {
    auto hash = sha256("abc");
    const std::string hex = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    std::string upper = hex;
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Only 64 hex digits of either case are read. 'g' and ':' come right after 'f' and '9', so
    // they catch a range check that is one too wide.
    struct Case {
        std::string text;
        bool read;
    } cases[] = {
        {hex, true},
        {upper, true},
        {hex.substr(1), false},
        {hex + "0", false},
        {with_digit(hex, 0, 'g'), false},
        {with_digit(hex, 63, ' '), false},
        {with_digit(hex, 0, ' '), false},
        {with_digit(hex, 32, ':'), false},
        {std::string(64, '\0'), false},
        {"", false},
    };
    for (const auto& c : cases) {
        auto read = service::sha256_from_hex(c.text);
        EXPECT_EQ(read.has_value(), c.read) << c.text;
        if (read) {
            EXPECT_EQ(*read, hash) << c.text;
        }
    }
    EXPECT_EQ(to_hex(hash), hex);
}

} // namespace
