#include "start_failure.h"

#include <cwchar>

namespace host::win32 {

StartFailure start_failure_for(std::int32_t code) {
    return code == no_runtime_code ? StartFailure::runtime_missing : StartFailure::engine_failed;
}

std::wstring player_text(StartFailure failure, std::int32_t code) {
    switch (failure) {
    case StartFailure::loader_missing:
        return L"Не найден файл WebView2Loader.dll: он должен лежать в одной папке с лаунчером.\n\n"
               L"Распакуйте лаунчер заново целиком, вместе с WebView2Loader.dll, и запустите его "
               L"снова.";
    case StartFailure::runtime_missing:
        return L"Для работы лаунчера нужен компонент Microsoft Edge WebView2 Runtime, но он не "
               L"установлен.\n\n"
               L"Скачайте «WebView2 Runtime» (вариант Evergreen) на сайте Microsoft, установите "
               L"его и запустите лаунчер снова.";
    case StartFailure::window_failed:
    case StartFailure::engine_failed:
        break;
    }
    wchar_t hex[16];
    std::swprintf(hex, sizeof hex / sizeof *hex, L"0x%08X", static_cast<unsigned>(code));
    if (failure == StartFailure::window_failed)
        return std::wstring(L"Не удалось открыть окно лаунчера (ошибка ") + hex + L").";
    return std::wstring(L"Не удалось запустить Microsoft Edge WebView2 Runtime (ошибка ") + hex +
           L").\n\nПереустановите «WebView2 Runtime» с сайта Microsoft и запустите лаунчер снова.";
}

} // namespace host::win32
