#include "environment_options.h"

#include <cwchar>
#include <objbase.h>

namespace host::win32 {

namespace {

// Strings handed to the engine are the engine's to free, with CoTaskMemFree.
HRESULT copy_out(std::wstring_view text, LPWSTR* out) {
    if (!out) return E_POINTER;
    *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (!*out) return E_OUTOFMEMORY;
    std::wmemcpy(*out, text.data(), text.size());
    (*out)[text.size()] = L'\0';
    return S_OK;
}

// A string option that was never set: null, which the engine reads as "not given" (an empty
// string could be read as one given empty).
HRESULT unset(LPWSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return S_OK;
}

class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions> {
public:
    // No engine arguments, the system's language, no single sign-on.
    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return unset(value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return unset(value); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
    // The runtime version the SDK was made for, as the SDK's own options object gives it.
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return copy_out(VALDORO_WEBVIEW2_TARGET_VERSION, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        if (!allow) return E_POINTER;
        *allow = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override {
        return E_NOTIMPL;
    }
};

} // namespace

ComPtr<ICoreWebView2EnvironmentOptions> environment_options() {
    return make_com<EnvironmentOptions>();
}

} // namespace host::win32
