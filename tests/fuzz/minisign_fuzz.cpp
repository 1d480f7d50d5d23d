// Any bytes as a fetched manifest.json.minisig, and as a public key: never a crash; a signature
// read from them is checked against a real key and message, and one that checks out never
// checks out for another message.
#include "service/minisign.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // A key made with `minisign -G`, which signed the seeds' message.
    static const auto key =
        *service::read_minisign_key("RWSTF2TPmkIHe5K2mgGRSFMJL4kZuVxmw4uS2hnIt2tIkgSaAIK+J9Ws");
    static const std::string message = "{\"format\": 1}\n";

    static_cast<void>(service::read_minisign_key(bytes));
    auto signature = service::read_minisign_signature(bytes);
    if (!signature) return 0;
    auto check = service::check_signature(key, *signature, message);
    if (check == service::SignatureCheck::other_key && signature->key_id == key.id) std::abort();
    if (check == service::SignatureCheck::good &&
        service::check_signature(key, *signature, message + " ") != service::SignatureCheck::bad)
        std::abort();
    return 0;
}
