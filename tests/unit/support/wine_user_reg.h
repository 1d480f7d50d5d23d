#pragma once
// A Wine prefix's user.reg as Wine 8 saves it (its header, then its keys in order), for the
// tests of the installer's record.

#include <string>

namespace test {

// The file with `keys_before` (whole keys, each ending in an empty line) before
// HKEY_CURRENT_USER\Software\SAMP, and `samp_lines` as that key's values.
inline std::string wine_user_reg(const std::string& samp_lines,
                                 const std::string& keys_before = "") {
    return R"(WINE REGISTRY Version 2
;; All keys relative to REGISTRY\\User\\S-1-5-21-0-0-0-1000

#arch=win64

[Environment] 1797388330
#time=1dd8d05a70f1c7a
"TEMP"="C:\\users\\root\\Temp"
"TMP"="C:\\users\\root\\Temp"

)" + keys_before +
           R"([Software\\SAMP] 1797388333
#time=1dd8d05a886d43a
)" + samp_lines +
           R"(

[Software\\Wine\\AppDefaults] 1797388327
#time=1dd8d05a4d8cd5c

[Volatile Environment] 1797388332
#time=1dd8d05a813d8c2
"USERPROFILE"="C:\\users\\root"
)";
}

} // namespace test
