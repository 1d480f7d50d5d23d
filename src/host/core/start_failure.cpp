#include "host/start_failure.h"

#include "host/app_config.h"

#include <cstdio>

namespace host {

namespace {

constexpr char install_runtime[] =
    "Скачайте «WebView2 Runtime» (вариант Evergreen) на сайте Microsoft, установите его и "
    "запустите лаунчер снова.";

} // namespace

std::string code_text(std::int32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

service::Message player_text(const StartError& error) {
    const std::string data_folder = "%LOCALAPPDATA%\\" + std::string(config::profile_folder);
    const std::string hex = code_text(error.code);
    switch (error.failure) {
    case StartFailure::loader_missing:
        return "Не найден файл WebView2Loader.dll: он должен лежать в одной папке с лаунчером.\n\n"
               "Распакуйте лаунчер заново целиком, вместе с WebView2Loader.dll, и запустите его "
               "снова.";
    case StartFailure::runtime_missing:
        return std::string("Для работы лаунчера нужен компонент Microsoft Edge WebView2 Runtime, "
                           "но он не установлен.\n\n") +
               install_runtime;
    case StartFailure::runtime_too_old:
        return "Установлен слишком старый Microsoft Edge WebView2 Runtime: версия " +
               error.found_version + ", а лаунчеру нужна " + error.needed_version +
               " или новее.\n\nОбновите «WebView2 Runtime» (вариант Evergreen) с сайта "
               "Microsoft и запустите лаунчер снова.";
    case StartFailure::data_folder_denied:
        return "Лаунчеру не дали писать в его папку данных: " + data_folder + " (ошибка " + hex +
               ").\n\nПроверьте, что эта папка не только для чтения и что антивирус не "
               "блокирует лаунчер, и запустите его снова.";
    case StartFailure::data_folder_in_use:
        return "Папка данных лаунчера (" + data_folder +
               ") занята другой копией лаунчера, возможно другой версии.\n\nЗакройте все "
               "окна лаунчера и запустите его снова.";
    case StartFailure::no_data_folder:
        return "Windows не сообщила, где папка данных программ этого пользователя "
               "(%LOCALAPPDATA%, ошибка " +
               hex +
               "), а лаунчеру нужна там своя папка.\n\nВойдите в Windows под своей учётной "
               "записью, проверьте, что папка AppData\\Local в папке пользователя существует, "
               "и запустите лаунчер снова.";
    case StartFailure::start_timed_out:
        return "Microsoft Edge WebView2 Runtime не ответил лаунчеру: окно так и не "
               "открылось.\n\nПерезагрузите компьютер. Если не поможет, переустановите "
               "«WebView2 Runtime» с сайта Microsoft и запустите лаунчер снова.";
    case StartFailure::page_failed:
        return "Лаунчер не смог показать свою страницу (ошибка " + hex +
               ").\n\nЗапустите лаунчер снова. Если не поможет, переустановите «WebView2 "
               "Runtime» с сайта Microsoft.";
    case StartFailure::engine_stopped:
        return "Microsoft Edge WebView2 Runtime неожиданно завершил работу.\n\nЗапустите "
               "лаунчер снова. Если это повторяется, обновите или переустановите «WebView2 "
               "Runtime» с сайта Microsoft и проверьте, что антивирус его не блокирует.";
    case StartFailure::window_failed:
        return "Не удалось открыть окно лаунчера (ошибка " + hex +
               ").\n\nПерезагрузите компьютер и запустите лаунчер снова.";
    case StartFailure::engine_failed:
        break;
    }
    return "Не удалось запустить Microsoft Edge WebView2 Runtime (ошибка " + hex +
           ").\n\nПереустановите «WebView2 Runtime» с сайта Microsoft и запустите лаунчер снова.";
}

} // namespace host
