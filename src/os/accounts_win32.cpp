#include "os/accounts_win32.h"

#include "os/system_library_win32.h"
#include "os/text.h"

#include <windows.h>
// After windows.h, whose types they use.
#include <wtsapi32.h>

namespace os::win32 {

namespace {

std::string text_of(const wchar_t* wide) {
    std::u16string utf16(reinterpret_cast<const char16_t*>(wide));
    return utf8_from_wtf8(wtf8_from_utf16(utf16));
}

struct Token {
    HANDLE handle = nullptr;
    Token() { ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &handle); }
    ~Token() {
        if (handle) ::CloseHandle(handle);
    }
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;
};

bool is_elevated(const Token& token) {
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    return token.handle &&
           ::GetTokenInformation(token.handle, TokenElevation, &elevation, sizeof elevation,
                                 &size) &&
           elevation.TokenIsElevated;
}

Account user_of(const Token& token) {
    DWORD size = 0;
    if (!token.handle) return {};
    ::GetTokenInformation(token.handle, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    if (!size || !::GetTokenInformation(token.handle, TokenUser, buffer.data(), size, &size))
        return {};
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    wchar_t name[256];
    wchar_t domain[256];
    DWORD name_size = 256;
    DWORD domain_size = 256;
    SID_NAME_USE use;
    if (!::LookupAccountSidW(nullptr, user->User.Sid, name, &name_size, domain, &domain_size, &use))
        return {};
    return {text_of(domain), text_of(name)};
}

// wtsapi32 is no KnownDLL: a copy beside the launcher would be loaded instead of the system's.
std::string session_text(WTS_INFO_CLASS what) {
    using Query = BOOL(WINAPI*)(HANDLE, DWORD, WTS_INFO_CLASS, LPWSTR*, DWORD*);
    using Free = void(WINAPI*)(PVOID);
    static const auto query =
        system_function<Query>(L"wtsapi32.dll", "WTSQuerySessionInformationW");
    static const auto release = system_function<Free>(L"wtsapi32.dll", "WTSFreeMemory");
    LPWSTR text = nullptr;
    DWORD bytes = 0;
    if (!query || !release ||
        !query(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, what, &text, &bytes) || !text)
        return {};
    std::string result = text_of(text);
    release(text);
    return result;
}

bool same_name(const std::string& a, const std::string& b) {
    const std::u16string wide_a = utf16_from_wtf8(a);
    const std::u16string wide_b = utf16_from_wtf8(b);
    return ::CompareStringOrdinal(reinterpret_cast<const wchar_t*>(wide_a.c_str()), -1,
                                  reinterpret_cast<const wchar_t*>(wide_b.c_str()), -1,
                                  TRUE) == CSTR_EQUAL;
}

} // namespace

RunningAccounts running_accounts() {
    Token token;
    return {is_elevated(token),
            user_of(token),
            {session_text(WTSDomainName), session_text(WTSUserName)}};
}

bool is_elevated_as_another_account(const RunningAccounts& accounts) {
    const Account& process = accounts.process;
    const Account& desktop = accounts.desktop;
    if (!accounts.elevated || process.user.empty() || desktop.user.empty()) return false;
    const bool same_domain = process.domain.empty() || desktop.domain.empty() ||
                             same_name(process.domain, desktop.domain);
    return !(same_domain && same_name(process.user, desktop.user));
}

std::string account_text(const Account& account) {
    return account.domain.empty() ? account.user : account.domain + "\\" + account.user;
}

} // namespace os::win32
