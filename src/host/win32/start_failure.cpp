#include "start_failure.h"

#include "host/app_config.h"
#include "runtime_version.h"
#include "wide_text.h"

#include <cwchar>

namespace host::win32 {

namespace {

std::wstring hex(std::int32_t code) {
    wchar_t text[16];
    std::swprintf(text, sizeof text / sizeof *text, L"0x%08X", static_cast<unsigned>(code));
    return text;
}

constexpr wchar_t install_runtime[] =
    L"Скачайте «WebView2 Runtime» (вариант Evergreen) на сайте Microsoft, установите его и "
    L"запустите лаунчер снова.";

} // namespace

StartFailure start_failure_for(std::int32_t code) {
    auto result = static_cast<HRESULT>(code);
    if (result == no_runtime_code) return StartFailure::runtime_missing;
    // The same as HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED).
    if (result == E_ACCESSDENIED) return StartFailure::data_folder_denied;
    // The data folder is in use by an engine started with other options.
    if (result == HRESULT_FROM_WIN32(ERROR_INVALID_STATE) || result == ERROR_INVALID_STATE)
        return StartFailure::data_folder_in_use;
    return StartFailure::engine_failed;
}

std::wstring player_text(StartFailure failure, std::int32_t code,
                         std::wstring_view runtime_version) {
    const std::wstring data_folder = L"%LOCALAPPDATA%\\" + wide(config::profile_folder);
    switch (failure) {
    case StartFailure::loader_missing:
        return L"Не найден файл WebView2Loader.dll: он должен лежать в одной папке с лаунчером.\n\n"
               L"Распакуйте лаунчер заново целиком, вместе с WebView2Loader.dll, и запустите его "
               L"снова.";
    case StartFailure::runtime_missing:
        return std::wstring(L"Для работы лаунчера нужен компонент Microsoft Edge WebView2 Runtime, "
                            L"но он не установлен.\n\n") +
               install_runtime;
    case StartFailure::runtime_too_old:
        return L"Установлен слишком старый Microsoft Edge WebView2 Runtime: версия " +
               std::wstring(runtime_version) + L", а лаунчеру нужна " + oldest_runtime +
               L" или новее.\n\nОбновите «WebView2 Runtime» (вариант Evergreen) с сайта "
               L"Microsoft и запустите лаунчер снова.";
    case StartFailure::data_folder_denied:
        return L"Лаунчеру не дали писать в его папку данных: " + data_folder + L" (ошибка " +
               hex(code) +
               L").\n\nПроверьте, что эта папка не только для чтения и что антивирус не "
               L"блокирует лаунчер, и запустите его снова.";
    case StartFailure::data_folder_in_use:
        return L"Папка данных лаунчера (" + data_folder +
               L") занята другой копией лаунчера, возможно другой версии.\n\nЗакройте все "
               L"окна лаунчера и запустите его снова.";
    case StartFailure::window_failed:
        return L"Не удалось открыть окно лаунчера (ошибка " + hex(code) +
               L").\n\nПерезагрузите компьютер и запустите лаунчер снова.";
    case StartFailure::engine_failed:
        break;
    }
    return L"Не удалось запустить Microsoft Edge WebView2 Runtime (ошибка " + hex(code) +
           L").\n\nПереустановите «WebView2 Runtime» с сайта Microsoft и запустите лаунчер снова.";
}

} // namespace host::win32
