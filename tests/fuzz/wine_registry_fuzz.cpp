// Any bytes as a Wine prefix's user.reg: never a crash, and a record is found only in a file with
// Wine's header, as text without NULs that converts to UTF-16 and back unchanged.
#include "os/text.h"
#include "os/wine_registry.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto value = os::wine_registry_string(bytes, "Software\\SAMP", "gta_sa_exe");
    if (!value) return 0;
    if (!bytes.starts_with("WINE REGISTRY Version 2\n")) std::abort();
    if (value->text.find('\0') != std::string::npos) std::abort();
    if (os::wtf8_from_utf16(os::utf16_from_wtf8(value->text)) != value->text) std::abort();
    return 0;
}
