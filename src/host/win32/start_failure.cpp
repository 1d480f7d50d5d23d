#include "start_failure.h"

#include "host/app_config.h"
#include "runtime_version.h"
#include "wide_text.h"

#include <cstdio>

namespace host::win32 {

namespace {

std::wstring hex(std::int32_t code) {
    return wide(code_text(code));
}

constexpr wchar_t install_runtime[] =
    L"Скачайте «WebView2 Runtime» (вариант Evergreen) на сайте Microsoft, установите его и "
    L"запустите лаунчер снова.";

} // namespace

std::string code_text(std::int32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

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
    case StartFailure::no_data_folder:
        return L"Windows не сообщила, где папка данных программ этого пользователя "
               L"(%LOCALAPPDATA%, ошибка " +
               hex(code) +
               L"), а лаунчеру нужна там своя папка.\n\nВойдите в Windows под своей учётной "
               L"записью, проверьте, что папка AppData\\Local в папке пользователя существует, "
               L"и запустите лаунчер снова.";
    case StartFailure::start_timed_out:
        return L"Microsoft Edge WebView2 Runtime не ответил лаунчеру: окно так и не "
               L"открылось.\n\nПерезагрузите компьютер. Если не поможет, переустановите "
               L"«WebView2 Runtime» с сайта Microsoft и запустите лаунчер снова.";
    case StartFailure::page_failed:
        return L"Лаунчер не смог показать свою страницу (ошибка " + hex(code) +
               L").\n\nЗапустите лаунчер снова. Если не поможет, переустановите «WebView2 "
               L"Runtime» с сайта Microsoft.";
    case StartFailure::engine_stopped:
        return L"Microsoft Edge WebView2 Runtime неожиданно завершил работу.\n\nЗапустите "
               L"лаунчер снова. Если это повторяется, обновите или переустановите «WebView2 "
               L"Runtime» с сайта Microsoft и проверьте, что антивирус его не блокирует.";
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
