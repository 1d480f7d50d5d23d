#include "host/session.h"
#include "host/start_failure.h"
#include "host/start_policy.h"
#include "support/recording_shell.h"

#include <gtest/gtest.h>
#include <set>

namespace {

using namespace std::chrono_literals;
using host::StartFailure;

TEST(StartFailure, EachCauseHasItsOwnRussianText) {
    struct Case {
        StartFailure failure;
        std::uint32_t code;
        // What only this text says: the file, the component, the folder, the version.
        std::vector<std::string> says;
    };
    const Case cases[] = {
        {StartFailure::loader_missing, 0, {"Не найден файл WebView2Loader.dll", "Распакуйте"}},
        {StartFailure::runtime_missing,
         0x80070002,
         {"WebView2 Runtime, но он не установлен", "вариант Evergreen"}},
        {StartFailure::runtime_too_old,
         0,
         {"слишком старый", "версия 85.0.564.40", "нужна 86.0.616.0 или новее", "Обновите"}},
        {StartFailure::data_folder_denied,
         0x80070005,
         {"писать в его папку данных", "%LOCALAPPDATA%\\valdoro", "0x80070005"}},
        {StartFailure::data_folder_in_use,
         0x8007139F,
         {"занята другой копией лаунчера", "%LOCALAPPDATA%\\valdoro", "Закройте все окна"}},
        {StartFailure::engine_failed,
         0x8007000E,
         {"Не удалось запустить Microsoft Edge WebView2 Runtime", "0x8007000E", "Переустановите"}},
        {StartFailure::window_failed,
         0x80070008,
         {"Не удалось открыть окно лаунчера", "0x80070008"}},
        {StartFailure::no_data_folder,
         0x80070002,
         {"%LOCALAPPDATA%", "0x80070002", "AppData\\Local"}},
        {StartFailure::start_timed_out,
         0x800705B4,
         {"не ответил лаунчеру", "Перезагрузите компьютер"}},
        {StartFailure::page_failed, 9, {"не смог показать свою страницу", "0x00000009"}},
        {StartFailure::engine_stopped, 0, {"неожиданно завершил работу", "антивирус"}},
        {StartFailure::another_account,
         0,
         {"под другой учётной записью", "без «Запуск от имени администратора»",
          "только для работы с файлами игры"}},
    };
    std::set<std::string> texts;
    for (const Case& c : cases) {
        std::string text = host::player_text(
            {c.failure, static_cast<std::int32_t>(c.code), "", "85.0.564.40", "86.0.616.0"});
        for (const std::string& part : c.says)
            EXPECT_NE(text.find(part), std::string::npos)
                << static_cast<int>(c.failure) << " lacks «" << part << "»: " << text;
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), std::size(cases)) << "two causes share a text";
}

// Windows 7 and 8.1 can get no runtime from Microsoft any more: the texts for a missing or an
// old one say so and what is left to do, and no box offers the download page there. Elsewhere
// each piece of advice to get the runtime comes with it, and no other does.
TEST(StartFailure, TheDownloadIsAdvisedOnlyWhereMicrosoftOffersIt) {
    using host::EngineSupply;
    for (auto failure : {StartFailure::runtime_missing, StartFailure::runtime_too_old}) {
        const host::StartError error{failure, 0, "", "85.0.564.40", "86.0.616.0"};
        const std::string old_windows = host::player_text(error, EngineSupply::ended);
        for (const char* part :
             {"Windows 7 и 8.1", "версии 109", "больше не распространяет", "Windows 10 или 11"})
            EXPECT_NE(old_windows.find(part), std::string::npos) << part << ": " << old_windows;
        EXPECT_EQ(old_windows.find("Evergreen"), std::string::npos) << old_windows;
        EXPECT_NE(host::player_text(error, EngineSupply::offered).find("Evergreen"),
                  std::string::npos);
    }
    const std::pair<StartFailure, bool> advised[] = {
        {StartFailure::runtime_missing, true},     {StartFailure::runtime_too_old, true},
        {StartFailure::engine_failed, true},       {StartFailure::start_timed_out, true},
        {StartFailure::page_failed, true},         {StartFailure::engine_stopped, true},
        {StartFailure::loader_missing, false},     {StartFailure::data_folder_denied, false},
        {StartFailure::data_folder_in_use, false}, {StartFailure::no_data_folder, false},
        {StartFailure::window_failed, false},      {StartFailure::another_account, false},
    };
    for (auto [failure, download] : advised) {
        EXPECT_EQ(host::advises_engine_download(failure, EngineSupply::offered), download)
            << static_cast<int>(failure);
        EXPECT_FALSE(host::advises_engine_download(failure, EngineSupply::ended))
            << static_cast<int>(failure);
        // Nor does any text there send the player to reinstall or update it.
        const std::string text =
            host::player_text({failure, 5, "", "85.0.564.40", "86.0.616.0"}, EngineSupply::ended);
        EXPECT_EQ(text.find("ереустановите"), std::string::npos) << text;
        EXPECT_EQ(text.find("бновите"), std::string::npos) << text;
    }
}

// The policy as a shell meets it: the session's, over a shell whose timer and main loop the test
// turns by hand.
class StartPolicy : public testing::Test {
protected:
    // What standard error got from `step`.
    std::string said(const std::function<void()>& step) {
        testing::internal::CaptureStderr();
        step();
        return testing::internal::GetCapturedStderr();
    }

    void expect_ended_with(StartFailure failure) {
        EXPECT_EQ(session.status(), host::exit_start_failure);
        EXPECT_EQ(shell.quits, 1);
        EXPECT_EQ(shell.shown_failures,
                  std::vector<std::string>{host::player_text({failure, 0, ""})});
        EXPECT_FALSE(shell.timer) << "the watchdog outlived the start";
    }

    test::RecordingShell shell;
    host::Session session{shell, host::Automation::off};
    host::StartPolicy& start = session.start();
};

TEST_F(StartPolicy, AStartThatNeverShowsThePageEndsWhenTheWatchdogFires) {
    start.begin({{"start", 2000ms}});
    EXPECT_EQ(shell.timer, 2000ms);
    EXPECT_EQ(said([&] { shell.fire_timer(); }),
              "valdoro: the web engine did not show the page within 2000 ms\n");
    expect_ended_with(StartFailure::start_timed_out);
}

TEST_F(StartPolicy, EachStageReachedRunsTheWatchdogAgainWithItsLength) {
    start.begin({{"loader", 5s}, {"environment", 10s}, {"navigation", 30s}});
    EXPECT_EQ(shell.timer, 5s);
    start.reached("environment");
    EXPECT_EQ(shell.timer, 10s);
    start.reached("no such stage");
    EXPECT_EQ(shell.timer, 10s);
    EXPECT_EQ(said([&] { shell.fire_timer(); }),
              "valdoro: the web engine did not show the page within 10000 ms (at environment)\n");
    expect_ended_with(StartFailure::start_timed_out);
}

// Once the page has loaded, the start is over: no watchdog, and a later navigation's failure is
// the page's own.
TEST_F(StartPolicy, ThePageLoadedEndsTheStart) {
    start.begin({{"start", 2000ms}});
    start.page_loaded();
    EXPECT_FALSE(shell.timer);
    EXPECT_FALSE(shell.fire_timer());
    start.page_failed({StartFailure::page_failed, 9, "the page did not load"});
    start.reached("start");
    shell.run_posted();
    EXPECT_FALSE(shell.timer);
    EXPECT_EQ(session.status(), host::exit_closed);
    EXPECT_EQ(shell.quits, 0);
}

// The window says that the launcher is loading from the shell's first moment until the page has
// loaded, and again while the page is loaded anew after its renderer's end; nothing else (a stage
// reached, a later load) changes what it shows.
TEST_F(StartPolicy, TheWindowSaysItIsLoadingUntilThePageHasLoaded) {
    using Shown = std::vector<std::optional<std::string>>;
    const std::string loading(host::loading_text);
    start.begin({{"engine", 2000ms}, {"page", 1000ms}});
    start.reached("page");
    EXPECT_EQ(shell.loading, Shown{loading});
    start.page_loaded();
    start.page_loaded();
    EXPECT_EQ(shell.loading, (Shown{loading, std::nullopt}));
    start.renderer_gone([] { return true; });
    EXPECT_EQ(shell.loading, (Shown{loading, std::nullopt, loading}));
    start.page_loaded();
    EXPECT_EQ(shell.loading, (Shown{loading, std::nullopt, loading, std::nullopt}));
}

// A failure told inside an engine's handler ends the launcher from the main loop, where a message
// box may run; the watchdog stops at once.
TEST_F(StartPolicy, AFailureEndsTheStartFromTheMainLoop) {
    const std::pair<const char*, std::function<void(host::StartPolicy&)>> cases[] = {
        {"the page did not load",
         [](host::StartPolicy& start) {
             start.page_failed({StartFailure::page_failed, 0, "the page did not load"});
         }},
        {"the web engine stopped unexpectedly",
         [](host::StartPolicy& start) {
             start.fail({StartFailure::engine_stopped, 0, "the web engine stopped unexpectedly"});
         }},
    };
    for (const auto& [line, tell] : cases) {
        test::RecordingShell shell;
        host::Session session{shell, host::Automation::off};
        session.start().begin({{"start", 2000ms}});
        tell(session.start());
        EXPECT_FALSE(shell.timer) << line;
        EXPECT_EQ(session.status(), host::exit_closed) << line << ": inside the handler";
        EXPECT_EQ(said([&] { shell.run_posted(); }), "valdoro: " + std::string(line) + "\n");
        EXPECT_EQ(session.status(), host::exit_start_failure) << line;
        EXPECT_EQ(shell.quits, 1) << line;
    }
}

// The renderer's end leaves the engine's error page, with no close button: the page is loaded
// again, once, with the watchdog on the page's stage.
TEST_F(StartPolicy, ARendererThatEndsReloadsThePageOnce) {
    struct Case {
        const char* name;
        // What each reload answers (false: it could not be asked), in turn.
        std::vector<bool> reloads;
        bool reload_loads;
        int reloads_asked;
        const char* line; // nothing: the launcher goes on
    };
    const Case cases[] = {
        {"once", {true}, true, 1, nullptr},
        {"twice", {true, true}, true, 1, "the page's renderer stopped a second time"},
        {"the reload cannot be asked",
         {false},
         true,
         1,
         "the page's renderer stopped a second time"},
        {"the reloaded page never loads",
         {true},
         false,
         1,
         "the web engine did not show the page within 30000 ms (at navigation)"},
    };
    for (const Case& c : cases) {
        test::RecordingShell shell;
        host::Session session{shell, host::Automation::off};
        auto& start = session.start();
        start.begin({{"environment", 10s}, {"navigation", 30s}});
        start.page_loaded();
        int asked = 0;
        std::string standard_error = said([&] {
            for (bool answer : c.reloads) {
                const int before = asked;
                start.renderer_gone([&] {
                    ++asked;
                    return answer;
                });
                if (asked == before || !answer) continue;
                EXPECT_EQ(shell.timer, 30s) << c.name << ": the reload's watchdog";
                if (c.reload_loads) start.page_loaded();
            }
            shell.fire_timer();
            shell.run_posted();
        });
        EXPECT_EQ(asked, c.reloads_asked) << c.name;
        if (!c.line) {
            EXPECT_EQ(standard_error, "") << c.name;
            EXPECT_EQ(session.status(), host::exit_closed) << c.name;
            continue;
        }
        EXPECT_EQ(standard_error, "valdoro: " + std::string(c.line) + "\n") << c.name;
        EXPECT_EQ(session.status(), host::exit_start_failure) << c.name;
    }
}

} // namespace
