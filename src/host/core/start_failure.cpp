#include "host/start_failure.h"

#include "host/app_config.h"

#include <cstdio>

namespace host {

namespace {

constexpr char install_runtime[] =
    "Скачайте «WebView2 Runtime» (вариант Evergreen) на сайте Microsoft, установите его и "
    "запустите лаунчер снова.";

// What a player of Windows 7 or 8.1 can do: nothing from Microsoft's site.
constexpr char runtime_109[] =
    "В Windows 7 и 8.1 работает только WebView2 Runtime версии 109, последняя для этих систем. "
    "Microsoft её больше не распространяет, а нынешние установщики в этих системах не "
    "запускаются, поэтому скачать её с сайта Microsoft нельзя. Если у вас сохранился установщик "
    "версии 109, установите её и запустите лаунчер снова; иначе лаунчеру нужна Windows 10 или 11.";

// Where the other texts would send the player to reinstall the runtime from Microsoft's site.
constexpr char no_reinstall_109[] =
    " Переустановить WebView2 Runtime в Windows 7 и 8.1 нельзя: Microsoft больше не "
    "распространяет версию 109, последнюю для этих систем. Если у вас сохранился её установщик, "
    "установите её заново; иначе лаунчеру нужна Windows 10 или 11.";

} // namespace

std::string code_text(std::int32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

service::Message player_text(const StartError& error, EngineSupply supply) {
    const bool ended = supply == EngineSupply::ended;
    // The remedy: `offered` where Microsoft still offers the runtime; elsewhere `first`, then the
    // truth about reinstalling it.
    auto remedy = [ended](const char* offered, const char* first) {
        return ended ? std::string(first) + no_reinstall_109 : std::string(offered);
    };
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
               (ended ? runtime_109 : install_runtime);
    case StartFailure::runtime_too_old:
        return "Установлен слишком старый Microsoft Edge WebView2 Runtime: версия " +
               error.found_version + ", а лаунчеру нужна " + error.needed_version +
               " или новее.\n\n" +
               (ended ? runtime_109
                      : "Обновите «WebView2 Runtime» (вариант Evergreen) с сайта Microsoft и "
                        "запустите лаунчер снова.");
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
               "открылось.\n\n" +
               remedy("Перезагрузите компьютер. Если не поможет, переустановите «WebView2 "
                      "Runtime» с сайта Microsoft и запустите лаунчер снова.",
                      "Перезагрузите компьютер и запустите лаунчер снова.");
    case StartFailure::page_failed:
        return "Лаунчер не смог показать свою страницу (ошибка " + hex + ").\n\n" +
               remedy("Запустите лаунчер снова. Если не поможет, переустановите «WebView2 "
                      "Runtime» с сайта Microsoft.",
                      "Запустите лаунчер снова.");
    case StartFailure::engine_stopped:
        return "Microsoft Edge WebView2 Runtime неожиданно завершил работу.\n\n" +
               remedy("Запустите лаунчер снова. Если это повторяется, обновите или "
                      "переустановите «WebView2 Runtime» с сайта Microsoft и проверьте, что "
                      "антивирус его не блокирует.",
                      "Запустите лаунчер снова и проверьте, что антивирус не блокирует "
                      "«WebView2 Runtime».");
    case StartFailure::window_failed:
        return "Не удалось открыть окно лаунчера (ошибка " + hex +
               ").\n\nПерезагрузите компьютер и запустите лаунчер снова.";
    case StartFailure::another_account:
        return "Лаунчер запущен от имени администратора под другой учётной записью, а не под "
               "той, что сейчас работает в Windows. Так его окно не откроется: WebView2 Runtime "
               "не может работать с данными чужой учётной записи.\n\nЗапустите лаунчер обычным "
               "двойным щелчком, без «Запуск от имени администратора»: права администратора он "
               "попросит сам, и только для работы с файлами игры.";
    case StartFailure::engine_failed:
        break;
    }
    return "Не удалось запустить Microsoft Edge WebView2 Runtime (ошибка " + hex + ").\n\n" +
           remedy("Переустановите «WebView2 Runtime» с сайта Microsoft и запустите лаунчер снова.",
                  "Перезагрузите компьютер и запустите лаунчер снова.");
}

bool advises_engine_download(StartFailure failure, EngineSupply supply) {
    if (supply == EngineSupply::ended) return false;
    switch (failure) {
    case StartFailure::runtime_missing:
    case StartFailure::runtime_too_old:
    case StartFailure::engine_failed:
    case StartFailure::start_timed_out:
    case StartFailure::page_failed:
    case StartFailure::engine_stopped:
        return true;
    case StartFailure::loader_missing:
    case StartFailure::data_folder_denied:
    case StartFailure::data_folder_in_use:
    case StartFailure::no_data_folder:
    case StartFailure::window_failed:
    case StartFailure::another_account:
        return false;
    }
    return false;
}

} // namespace host
