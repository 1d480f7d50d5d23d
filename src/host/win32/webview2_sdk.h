#pragma once
// The WebView2 SDK's header, made usable with mingw-w64.
//
// mingw-w64's __uuidof finds an interface's GUID through __mingw_uuidof<T>(), which exists only
// for interfaces someone declared. WebView2.h defines every GUID as IID_<interface> but declares
// none, so each interface the launcher hands to __uuidof, ComPtr::As or IID_PPV_ARGS is declared
// here from that constant; a missing one shows up as an undefined reference at link time.

#include <WebView2.h>
#include <windows.h>

// A type in a template's argument takes no parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define VALDORO_UUID_FROM_IID(type)                                                                \
    template <> inline const GUID& __mingw_uuidof<type>() {                                        \
        return IID_##type;                                                                         \
    }                                                                                              \
    template <> inline const GUID& __mingw_uuidof<type*>() {                                       \
        return IID_##type;                                                                         \
    }
// NOLINTEND(bugprone-macro-parentheses)

VALDORO_UUID_FROM_IID(ICoreWebView2)
VALDORO_UUID_FROM_IID(ICoreWebView2_22)
VALDORO_UUID_FROM_IID(ICoreWebView2Controller)
VALDORO_UUID_FROM_IID(ICoreWebView2Controller2)
VALDORO_UUID_FROM_IID(ICoreWebView2Environment)
VALDORO_UUID_FROM_IID(ICoreWebView2EnvironmentOptions)
VALDORO_UUID_FROM_IID(ICoreWebView2Settings)
VALDORO_UUID_FROM_IID(ICoreWebView2Settings3)
VALDORO_UUID_FROM_IID(ICoreWebView2Settings5)
VALDORO_UUID_FROM_IID(ICoreWebView2Settings9)
VALDORO_UUID_FROM_IID(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler)
VALDORO_UUID_FROM_IID(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler)
VALDORO_UUID_FROM_IID(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler)
VALDORO_UUID_FROM_IID(ICoreWebView2WebResourceRequestedEventHandler)
VALDORO_UUID_FROM_IID(ICoreWebView2WebMessageReceivedEventHandler)
VALDORO_UUID_FROM_IID(ICoreWebView2NavigationStartingEventHandler)
VALDORO_UUID_FROM_IID(ICoreWebView2NavigationCompletedEventHandler)
VALDORO_UUID_FROM_IID(ICoreWebView2NewWindowRequestedEventHandler)
VALDORO_UUID_FROM_IID(ICoreWebView2WindowCloseRequestedEventHandler)
VALDORO_UUID_FROM_IID(ICoreWebView2ProcessFailedEventHandler)
