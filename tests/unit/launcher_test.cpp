#include "host/app_config.h"
#include "host/bridge_script.h"
#include "host/launcher.h"
#include "support/recording_shell.h"

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::json;

TEST(Arguments, AutomationIsTheOnlyOneKnownAndTheRestIsNamedOnce) {
    struct Case {
        std::vector<std::string> arguments;
        host::Automation automation;
        std::string said;
    };
    const Case cases[] = {
        {{}, host::Automation::off, ""},
        {{"--automation"}, host::Automation::on, ""},
        {{"C:\\game\\file.txt", "--automation", "valdoro://x"},
         host::Automation::on,
         "valdoro: ignoring unknown arguments: C:\\game\\file.txt valdoro://x\n"},
        // A line break in an argument cannot start a second line of its own.
        {{"two\nlines"}, host::Automation::off, "valdoro: ignoring unknown arguments: two lines\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        auto automation = host::read_arguments(c.arguments);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
        EXPECT_EQ(automation, c.automation);
    }
}

// A start that fails is told once: one line for whoever started the launcher, the player's
// message unless a program drives it, the loop ended, and 101.
TEST(Launcher, AFailedStartIsToldOnceAndEndsWith101) {
    for (auto automation : {host::Automation::off, host::Automation::on}) {
        test::RecordingShell shell;
        host::Launcher launcher(shell, automation);
        EXPECT_EQ(launcher.status(), host::exit_closed);
        testing::internal::CaptureStderr();
        launcher.fail("the web engine did not start", "Не удалось запустить");
        launcher.fail("a second failure", "Ещё одна");
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "valdoro: the web engine did not start\n");
        EXPECT_EQ(launcher.status(), 101);
        EXPECT_EQ(shell.quits, 1);
        EXPECT_EQ(shell.shown_failures, automation == host::Automation::off
                                            ? std::vector<std::string>{"Не удалось запустить"}
                                            : std::vector<std::string>{});
    }
}

// The page's calls reach the core's queue through the launcher, with the window of the shell.
TEST(Launcher, ServesThePagesCallsWithTheShellsWindow) {
    class Sink final : public host::ReplySink {
    public:
        explicit Sink(std::vector<Json>& answers) : answers_(answers) {}
        void send(const std::string& envelope_json) override {
            answers_.push_back(Json::parse(envelope_json));
        }

    private:
        std::vector<Json>& answers_;
    };
    test::RecordingShell shell;
    host::Launcher launcher(shell, host::Automation::off);
    std::vector<Json> answers;
    const std::string page(host::config::start_page);
    launcher.receive(R"({"cmd":"window.title"})", page, std::make_unique<Sink>(answers));
    launcher.receive(R"({"cmd":"window.minimize"})", page, std::make_unique<Sink>(answers));
    EXPECT_TRUE(answers.empty()) << "served from the loop, not inside the engine's handler";
    shell.run_posted();
    EXPECT_EQ(answers, (std::vector<Json>{{{"ok", "Valdoro"}}, {{"ok", nullptr}}}));
    EXPECT_EQ(shell.window_.done, std::vector<std::string>{"minimize"});
}

TEST(BridgeScript, TheShellsTransportAndSettingsArePutInOnce) {
    auto script = host::bridge_script(
        {"    const post = transport('%APP_ORIGIN%');\n", "valdoro://app", host::HostDrags::no});
    EXPECT_NE(script.find("const post = transport('valdoro://app');"), std::string::npos);
    EXPECT_NE(script.find("const appOrigin = 'valdoro://app';"), std::string::npos);
    EXPECT_NE(script.find("const hostDrags = false;"), std::string::npos);
    for (const char* marker : {"@transport@", "%APP_ORIGIN%", "%HOST_DRAGS%"})
        EXPECT_EQ(script.find(marker), std::string::npos) << marker;
}

} // namespace
