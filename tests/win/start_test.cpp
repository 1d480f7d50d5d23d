// The causes behind the engine's codes, and the check of the installed WebView2
// runtime against the real WebView2Loader.dll (copied beside this program). No runtime is
// installed under Wine; a stand-in for the loader's version lookup gives the versions a player's
// machine may have, and the loader itself compares them.

#include "engine_loader.h"
#include "engine_start.h"
#include "runtime_version.h"
#include "wide_text.h"

#include <cstring>
#include <cwchar>
#include <gtest/gtest.h>
#include <objbase.h>
#include <set>
#include <string>
#include <vector>

namespace {

using host::StartFailure;

TEST(StartFailure, EachCodeOfTheEngineHasItsCause) {
    const std::pair<HRESULT, StartFailure> cases[] = {
        {static_cast<HRESULT>(0x80070002), StartFailure::runtime_missing},
        {E_ACCESSDENIED, StartFailure::data_folder_denied},
        {HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), StartFailure::data_folder_denied},
        {HRESULT_FROM_WIN32(ERROR_INVALID_STATE), StartFailure::data_folder_in_use},
        {ERROR_INVALID_STATE, StartFailure::data_folder_in_use},
        {E_FAIL, StartFailure::engine_failed},
        {E_OUTOFMEMORY, StartFailure::engine_failed},
        {HRESULT_FROM_WIN32(ERROR_DISK_FULL), StartFailure::engine_failed},
    };
    for (const auto& [code, failure] : cases)
        EXPECT_EQ(host::win32::start_failure_for(code), failure) << std::hex << code;
}

// The version the stand-in lookup gives; nothing: no runtime, as older loaders answer. A failure
// to give instead, when one is set.
const wchar_t* installed = nullptr;
HRESULT lookup_failure = S_OK;

HRESULT STDAPICALLTYPE installed_version(PCWSTR, LPWSTR* version) {
    *version = nullptr;
    if (FAILED(lookup_failure)) return lookup_failure;
    if (!installed) return S_OK;
    std::size_t bytes = (wcslen(installed) + 1) * sizeof(wchar_t);
    *version = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    std::memcpy(*version, installed, bytes);
    return S_OK;
}

class RuntimeVersion : public testing::Test {
protected:
    void SetUp() override {
        auto loaded = host::win32::load_engine_loader();
        ASSERT_TRUE(loaded) << loaded.error();
        loader_ = *loaded;
    }
    host::win32::EngineLoader loader_{};
};

TEST_F(RuntimeVersion, NoRuntimeInstalledIsNamedAsSuch) {
    // The real lookup: Wine has no runtime.
    auto runtime = host::win32::usable_runtime(loader_);
    ASSERT_FALSE(runtime);
    EXPECT_EQ(runtime.error().failure, StartFailure::runtime_missing);
    EXPECT_EQ(runtime.error().stderr_line, "the WebView2 runtime is not installed: 0x80070002");

    installed = nullptr;
    loader_.available_version = installed_version;
    runtime = host::win32::usable_runtime(loader_);
    ASSERT_FALSE(runtime);
    EXPECT_EQ(runtime.error().failure, StartFailure::runtime_missing);

    // A lookup that fails otherwise (a registry it may not read) does not tell the player to
    // install what may well be there.
    lookup_failure = E_ACCESSDENIED;
    runtime = host::win32::usable_runtime(loader_);
    lookup_failure = S_OK;
    ASSERT_FALSE(runtime);
    EXPECT_EQ(runtime.error().failure, StartFailure::engine_failed);
    EXPECT_EQ(runtime.error().stderr_line, "the web engine did not start: 0x80070005");
}

TEST_F(RuntimeVersion, OnlyARuntimeOlderThanTheOldestUsableIsRefused) {
    loader_.available_version = installed_version;
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"85.0.564.40", false},      {L"86.0.615.999", false},  {L"9.0.1.1", false},
        {L"86.0.616.0", true},        {L"109.0.1518.140", true}, {L"144.0.3719.77", true},
        {L"120.0.2210.7 beta", true}, {L"1000.0.0.0", true},
    };
    for (const auto& [version, usable] : cases) {
        installed = version;
        auto runtime = host::win32::usable_runtime(loader_);
        EXPECT_EQ(bool(runtime), usable) << host::win32::utf8(version);
        if (runtime) {
            EXPECT_EQ(*runtime, version);
        } else {
            EXPECT_EQ(runtime.error().failure, StartFailure::runtime_too_old);
            EXPECT_EQ(runtime.error().found_version, host::win32::utf8(version));
            EXPECT_EQ(runtime.error().needed_version, "86.0.616.0");
            EXPECT_EQ(runtime.error().stderr_line, "the WebView2 runtime " +
                                                       host::win32::utf8(version) +
                                                       " is older than 86.0.616.0");
        }
    }
}

} // namespace
