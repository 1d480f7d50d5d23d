// The launcher started again with administrator rights: what ShellExecuteExW is asked (through a
// stand-in, since nobody answers the system's prompt in a test), what its failures say, and the
// real launcher refusing an elevated command line of any other form.
#include "elevation.h"
#include "os/os.h"
#include "wide_text.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using host::win32::run_elevated;

TEST(RunElevated, AsksForTheRightsWithTheArgumentsQuotedAndWaits) {
    std::vector<std::wstring> asked;
    ULONG mask = 0;
    HWND owner = reinterpret_cast<HWND>(0x1234);
    HWND owner_seen = nullptr;
    auto declined = run_elevated(
        "C:\\Games\\Valdoro Launcher\\valdoro.exe",
        {"--elevated-deploy", "C:\\Program Files (x86)\\GTA San Andreas", "C:\\r\\result"}, owner,
        [&](SHELLEXECUTEINFOW* info) {
            asked = {info->lpVerb, info->lpFile, info->lpParameters};
            mask = info->fMask;
            owner_seen = info->hwnd;
            SetLastError(ERROR_CANCELLED);
            return FALSE;
        });
    ASSERT_FALSE(declined);
    EXPECT_EQ(declined.error(), "запуск с правами администратора отменён");
    EXPECT_EQ(asked,
              (std::vector<std::wstring>{
                  L"runas", L"C:\\Games\\Valdoro Launcher\\valdoro.exe",
                  LR"(--elevated-deploy "C:\Program Files (x86)\GTA San Andreas" C:\r\result)"}));
    EXPECT_TRUE(mask & SEE_MASK_NOCLOSEPROCESS) << "the process is waited for";
    EXPECT_TRUE(mask & SEE_MASK_FLAG_NO_UI) << "the page tells failures, not the system";
    EXPECT_TRUE(mask & SEE_MASK_NOZONECHECKS) << "a zip's download mark must not stop it silently";
    EXPECT_EQ(owner_seen, owner);
}

TEST(RunElevated, AStartThatFailsOtherwiseGivesTheSystemsText) {
    const DWORD errors[] = {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED};
    for (DWORD error : errors) {
        auto failed = run_elevated("valdoro.exe", {}, nullptr, [&](SHELLEXECUTEINFOW*) {
            SetLastError(error);
            return FALSE;
        });
        ASSERT_FALSE(failed) << error;
        EXPECT_EQ(failed.error(), "запуск с правами администратора: " +
                                      os::error_text(os::Error{static_cast<int>(error)}))
            << error;
    }
}

// Through the real ShellExecuteExW (which under Wine starts the program without a prompt): the
// real launcher, given the elevated flag in any other form, does nothing and ends with 2 instead
// of opening its window with the rights.
TEST(RunElevated, TheLauncherRefusesAnyOtherElevatedForm) {
    const auto launcher = os::join(*os::parent(os::executable_path().value()), "valdoro.exe");
    const std::vector<std::string> malformed[] = {
        {"--elevated-deploy"},
        {"--elevated-deploy", "C:\\GTA"},
        {"--elevated-deploy", "C:\\GTA", "C:\\r", "--automation"},
    };
    for (const auto& arguments : malformed) {
        auto ended = run_elevated(launcher, arguments, nullptr);
        ASSERT_TRUE(ended) << ended.error();
        EXPECT_EQ(*ended, 2) << arguments.size();
    }
}

} // namespace
