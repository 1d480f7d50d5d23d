/*
 * Checks the launcher's core, from its command line to its answers to the page, against a
 * recording shell in place of a window and a web engine. Arguments are read into one of several
 * kinds of request, and most other tests put a session on top of the shell. A page message goes in
 * through `receive` with its sender's address and a sink for the answer. It is served from the
 * shell's loop, so a test runs `run_posted` or `run_until` before it looks at the answers.
 */
#include "host/app_config.h"
#include "host/app_origin.h"
#include "host/bridge_script.h"
#include "host/session.h"
#include "os/os.h"
#include "support/recording_shell.h"
#include "support/support.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

using Json = nlohmann::json;

// Writes into the test's vector, because the sink itself is handed to the session and is out of
// the test's reach afterwards. Parsing lets the tests compare JSON values and not their spelling.
class Sink final : public host::ReplySink {
public:
    explicit Sink(std::vector<Json>& answers) : answers_(answers) {}
    void send(const std::string& envelope_json) override {
        answers_.push_back(Json::parse(envelope_json));
    }

private:
    std::vector<Json>& answers_;
};

TEST(Arguments, AutomationIsTheOnlyOneKnownAndTheRestIsNamedOnce) {
    struct Case {
        std::vector<std::string> arguments;
        host::Automation automation;
        std::string said;
    };
    // The known flag counts wherever it stands. The other arguments keep their order and share one
    // line, so however many there are, standard error gets a single message.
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
        auto request = host::read_arguments(c.arguments);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
        // std::get throws on another alternative, so the kind is settled before the fields are
        // read.
        ASSERT_TRUE(std::holds_alternative<host::OpenWindow>(request));
        EXPECT_EQ(std::get<host::OpenWindow>(request).automation, c.automation);
    }
}

// With administrator rights the launcher does exactly the one thing it was started for, or
// nothing: it never falls back to opening its window.
TEST(Arguments, TheElevatedFormIsExactlyFlagFolderResultFile) {
    // Each malformed form gets this same text, which names the expected form but does not repeat
    // what was passed.
    const std::string refused = "valdoro: refusing the arguments: the elevated work takes exactly "
                                "--elevated-deploy GAME_FOLDER RESULT_FILE\n";
    auto elevated = host::read_arguments(
        std::vector<std::string>{"--elevated-deploy", "C:\\Program Files\\GTA", "C:\\r\\result"});
    ASSERT_TRUE(std::holds_alternative<host::ElevatedDeploy>(elevated));
    EXPECT_EQ(std::get<host::ElevatedDeploy>(elevated).game_folder, "C:\\Program Files\\GTA");
    EXPECT_EQ(std::get<host::ElevatedDeploy>(elevated).result_file, "C:\\r\\result");
    // The builder must produce exactly the form that the reader above accepts, since one launcher
    // starts the other with it.
    EXPECT_EQ(host::elevated_deploy_arguments("C:\\GTA", "C:\\r"),
              (std::vector<std::string>{"--elevated-deploy", "C:\\GTA", "C:\\r"}));

    // The flag in any position, even joined to a value by "=", commits the launcher to the
    // elevated form. Three arguments are not enough: the flag must come first, neither value may
    // be empty, and a second flag does not pass as a folder. Treating one of these as merely
    // unknown would open the window with administrator rights.
    const std::vector<std::string> malformed[] = {
        {"--elevated-deploy"},
        {"--elevated-deploy", "C:\\GTA"},
        {"--elevated-deploy", "C:\\GTA", "C:\\r", "C:\\more"},
        {"--elevated-deploy", "", "C:\\r"},
        {"--elevated-deploy", "C:\\GTA", ""},
        {"--automation", "--elevated-deploy", "C:\\GTA"},
        {"C:\\GTA", "--elevated-deploy", "C:\\r"},
        {"--elevated-deploy=C:\\GTA", "C:\\r", "x"},
        {"--elevated-deploy", "--elevated-deploy", "C:\\r"},
    };
    for (const auto& arguments : malformed) {
        testing::internal::CaptureStderr();
        auto request = host::read_arguments(arguments);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), refused) << arguments.size();
        EXPECT_TRUE(std::holds_alternative<host::RefusedArguments>(request)) << arguments.size();
    }
}

// The elevated work runs without the shell: no window, no page; its outcome goes to the result
// file and the exit status. A refused form runs nothing at all.
TEST(Session, TheElevatedWorkRunsWithoutTheShell) {
    test::TempFolder x;
    x.make_folder("nogame");
    // The result file lies outside the test's own folder, so the listing at the end shows just
    // what the work did to the game's side.
    auto answer = os::PrivateFolder::make();
    ASSERT_TRUE(answer);
    const auto result = os::join(answer->path(), "result");
    test::RecordingShell shell;
    std::vector<std::string> arguments = {"--elevated-deploy", x.path("nogame"), result};
    // The folder exists but has no game in it. Work that ran and failed returns 1, and its reason
    // is in the result file in the player's language.
    EXPECT_EQ(host::run_launcher(shell, arguments), 1);
    EXPECT_EQ(os::read_file(result, 1024).value(), "В папке нет gta_sa.exe");

    testing::internal::CaptureStderr();
    // A fourth argument spoils a form that was valid a moment ago. The status is now the one for
    // refused arguments, which lets the caller tell it from failed work.
    arguments.push_back("--automation");
    EXPECT_EQ(host::run_launcher(shell, arguments), host::exit_refused_arguments);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    // Covers both calls: neither the work that ran nor the refused form touched the shell's loop.
    EXPECT_EQ(shell.runs, 0);
    EXPECT_EQ(shell.quits, 0);
    // The failed work left nothing behind: the empty folder is still all there is.
    EXPECT_EQ(x.tree(), (std::vector<std::string>{"nogame/"}));
}

// A start that fails is told once: one line for whoever started the launcher, the player's
// message unless a program drives it, the loop ended, and 101.
TEST(Session, AFailedStartIsToldOnceAndEndsWith101) {
    for (auto automation : {host::Automation::off, host::Automation::on}) {
        test::RecordingShell shell;
        host::Session session(shell, automation);
        // Before any failure the status is that of a normal close.
        EXPECT_EQ(session.status(), host::exit_closed);
        testing::internal::CaptureStderr();
        session.fail("the web engine did not start", "Не удалось запустить");
        // The first failure wins. This one must add no line, no box and no second request to quit.
        session.fail("a second failure", "Ещё одна");
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "valdoro: the web engine did not start\n");
        // The number itself is compared and not the constant, because programs that start the
        // launcher see the number.
        EXPECT_EQ(session.status(), 101);
        EXPECT_EQ(shell.quits, 1);
        // When a program drives the launcher there is nobody to close a box, so the failure shows
        // only on standard error and in the status.
        EXPECT_EQ(shell.shown_failures, automation == host::Automation::off
                                            ? std::vector<std::string>{"Не удалось запустить"}
                                            : std::vector<std::string>{});
    }
}

// A cause whose advice is to get the runtime comes with the box's button for Microsoft's
// download page, which opens once the player presses it; where the shell's system gets no runtime
// from Microsoft, neither the button nor the page.
TEST(Session, TheBoxOffersTheDownloadPageWhereItsAdviceIsToGetTheRuntime) {
    struct Case {
        const char* name;
        host::StartFailure failure;
        bool engine_download;
        bool pressed;
        std::optional<std::string> button;
        std::vector<std::string> opened;
    };
    const std::string page(host::engine_download_page);
    const std::string button(host::engine_download_button);
    // The button needs both a cause that the runtime would cure and a shell that offers the
    // download. The last two rows each lack one of these, and there the press is set but has
    // nothing to act on.
    const Case cases[] = {
        {"pressed", host::StartFailure::runtime_missing, true, true, button, {page}},
        {"closed", host::StartFailure::runtime_missing, true, false, button, {}},
        {"not the runtime's cause", host::StartFailure::another_account, true, true, {}, {}},
        {"Windows 7", host::StartFailure::runtime_missing, false, true, {}, {}},
    };
    for (const Case& c : cases) {
        test::RecordingShell shell;
        shell.offered.engine_download = c.engine_download;
        shell.press_button = c.pressed;
        host::Session session(shell, host::Automation::off);
        testing::internal::CaptureStderr();
        session.fail(host::StartError{c.failure, 0, "the start failed"});
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "valdoro: the start failed\n") << c.name;
        // Exactly one box in each case; an empty optional stands for a box without the button.
        EXPECT_EQ(shell.shown_buttons, std::vector<std::optional<std::string>>{c.button}) << c.name;
        // The expected text is built with an empty detail, so it depends on the cause and on
        // whether the runtime is offered. The technical message stays on standard error.
        EXPECT_EQ(shell.shown_failures,
                  std::vector<std::string>{host::player_text(
                      {c.failure, 0, ""},
                      c.engine_download ? host::EngineSupply::offered : host::EngineSupply::ended)})
            << c.name;
        EXPECT_EQ(shell.opened_uris, c.opened) << c.name;
        EXPECT_EQ(session.status(), host::exit_start_failure) << c.name;
    }
}

// A page that would not open is named on standard error, after the failure's own line.
TEST(Session, ADownloadPageThatDoesNotOpenIsNamed) {
    test::RecordingShell shell;
    shell.press_button = true;
    // Stands in for a system that cannot open links. The error is returned as a value and ends up
    // in the second line below.
    shell.open = [](const std::string&) -> Expected<void, std::string> {
        return unexpected(std::string("no browser"));
    };
    host::Session session(shell, host::Automation::off);
    testing::internal::CaptureStderr();
    session.fail(host::StartError{host::StartFailure::engine_stopped, 0, "the engine stopped"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "valdoro: the engine stopped\nvaldoro: cannot open the download page: no browser\n");
}

// The page's calls reach the core's queue through the launcher, with the window of the shell.
TEST(Session, ServesThePagesCallsWithTheShellsWindow) {
    test::RecordingShell shell;
    host::Session session(shell, host::Automation::off);
    std::vector<Json> answers;
    // The page's address is built from the shell's own origin; a message from another address
    // would be ignored.
    const std::string page = host::start_page(shell.app_origin());
    session.receive(R"({"cmd":"window.title"})", page, std::make_unique<Sink>(answers));
    session.receive(R"({"cmd":"window.minimize"})", page, std::make_unique<Sink>(answers));
    EXPECT_TRUE(answers.empty()) << "served from the loop, not inside the engine's handler";
    shell.run_posted();
    // Answers come in the order of the calls. A command with nothing to return still answers, with
    // a null under "ok".
    EXPECT_EQ(answers, (std::vector<Json>{{{"ok", "Valdoro"}}, {{"ok", nullptr}}}));
    EXPECT_EQ(shell.window_.done, std::vector<std::string>{"minimize"});
}

// A page from anywhere else gets no answer at all, and nothing it asks for runs.
TEST(Session, APageFromElsewhereGetsNothing) {
    test::RecordingShell shell;
    host::Session session(shell, host::Automation::off);
    std::vector<Json> answers;
    for (const char* sender :
         {"https://example.org/index.html", "valdoro://app.other/index.html",
          "valdoros://app/index.html", "http://valdoro.localhost/index.html", "about:blank", ""})
        session.receive(R"({"cmd":"window.close"})", sender, std::make_unique<Sink>(answers));
    // Runs the queue first, since a call that was wrongly accepted would still be waiting there
    // and the checks would pass too early.
    shell.run_posted();
    EXPECT_TRUE(answers.empty()) << answers.front();
    EXPECT_TRUE(shell.window_.done.empty());
}

// While work runs, what would start more work or the folder dialog is answered at once, so
// nothing the player did meanwhile is replayed after it; the window and the links go on.
TEST(Session, ClicksDuringWorkAreAnsweredAtOnceAndNeverReplayed) {
    // Also records which call was answered. Answers such as the busy message look alike, so the
    // order could not be told from their text.
    class Sink final : public host::ReplySink {
    public:
        Sink(std::vector<std::string>& order, std::vector<Json>& answers, std::string name)
            : order_(order), answers_(answers), name_(std::move(name)) {}
        void send(const std::string& envelope_json) override {
            order_.push_back(name_);
            answers_.push_back(Json::parse(envelope_json));
        }

    private:
        std::vector<std::string>& order_;
        std::vector<Json>& answers_;
        std::string name_;
    };
    test::TempFolder x;
    test::SettingsBase settings_base{x.path("config")};
    test::RecordingShell shell;
    // The elevated copy holds the worker until the test lets it go.
    std::atomic<bool> working = false, release = false;
    shell.elevate = [&](const std::vector<std::string>&) -> Expected<int, std::string> {
        working = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Ends the work with an error the test can recognise, as if the player had declined the
        // request for rights.
        return unexpected(std::string("запуск с правами администратора отменён"));
    };
    host::Session session(shell, host::Automation::off);
    std::vector<std::string> order;
    std::vector<Json> answers;
    const std::string page = host::start_page(shell.app_origin());
    auto send = [&](const std::string& name, const std::string& message) {
        session.receive(message, page, std::make_unique<Sink>(order, answers, name));
    };
    send("play",
         Json{{"cmd", "deploy_and_launch_elevated"}, {"args", {{"gameDir", x.root()}}}}.dump());
    // The calls below must arrive while the work is under way. Sent earlier, they would not meet a
    // busy worker.
    ASSERT_TRUE(shell.run_until([&] { return working.load(); }));
    send("pick", R"({"cmd":"pick_game"})");
    send("verify", R"({"cmd":"verify_and_repair","args":{"gameDir":"x"}})");
    send("play again", R"({"cmd":"deploy_and_launch","args":{"gameDir":"x"}})");
    send("minimise", R"({"cmd":"window.minimize"})");
    send("link", R"({"cmd":"open_link","args":{"entry":"discord"}})");
    shell.run_posted();
    // One run of the queue answers all five in the order they were sent. "play" is missing because
    // its work is still held.
    EXPECT_EQ(order,
              (std::vector<std::string>{"pick", "verify", "play again", "minimise", "link"}));
    // The first three would start work or open the dialog, so they get the busy message. The
    // window and the link are outside this check.
    for (int i : {0, 1, 2})
        EXPECT_EQ(answers[i], Json({{"err", "Дождитесь окончания установки."}})) << order[i];
    release = true;
    // The sixth answer is the held call's own. Had a refused click been kept for later, the count
    // of elevated runs below would show it.
    ASSERT_TRUE(shell.run_until([&] { return order.size() == 6; }));
    EXPECT_EQ(order.back(), "play");
    EXPECT_EQ(answers.back(), Json({{"err", "запуск с правами администратора отменён"}}));
    EXPECT_EQ(shell.elevated_runs.size(), 1u) << "nothing was replayed";
    // Called here because the locals declared after the session, among them the order and the
    // answers, are destroyed before it.
    session.shut_down();
}

TEST(BridgeScript, TheShellsTransportAndSettingsArePutInOnce) {
    // The transport text has an origin marker of its own, so it must go in before the origin is
    // filled in. The start-up data carries a marker as plain text, which must survive.
    auto script =
        host::bridge_script({"    const post = transport('%APP_ORIGIN%');\n", "valdoro://app",
                             host::HostDrags::no, R"({"capabilities":{"note":"%HOST_DRAGS%"}})"});
    EXPECT_NE(script.find("const post = transport('valdoro://app');"), std::string::npos);
    EXPECT_NE(script.find("const appOrigin = 'valdoro://app';"), std::string::npos);
    EXPECT_NE(script.find("const hostDrags = false;"), std::string::npos);
    // The data is put in last, as it is: nothing in it is taken for a marker.
    EXPECT_NE(script.find(R"(const startup = freeze({"capabilities":{"note":"%HOST_DRAGS%"}});)"),
              std::string::npos);
    // %HOST_DRAGS% is not in this list, because the start-up data still has it by design.
    for (const char* marker : {"@transport@", "%APP_ORIGIN%", "%STARTUP%"})
        EXPECT_EQ(script.find(marker), std::string::npos) << marker;
}

// The page learns what the shell offers from the start-up data, and the core asks a shell for no
// capability it does not offer.
TEST(Session, AsksTheShellOnlyForWhatItOffers) {
    for (bool offered : {true, false}) {
        test::RecordingShell shell;
        // Sets the three capabilities to the same value, so one flag describes each expectation
        // below.
        shell.offered = {offered, offered, offered};
        host::Session session(shell, host::Automation::off);

        auto script = session.bridge_script("", host::HostDrags::yes);
        const std::string flag = offered ? "true" : "false";
        // Compares the exact text, so the order of the names matters. It stops where the facts
        // begin and says nothing about what they hold.
        EXPECT_NE(script.find(R"(const startup = freeze({"capabilities":{"elevatedRetry":)" + flag +
                              R"(,"startFailureBox":)" + flag + R"(,"workProgress":)" + flag +
                              R"(},"facts":{)"),
                  std::string::npos)
            << script;
        EXPECT_NE(script.find("const appOrigin = 'valdoro://app';"), std::string::npos);

        test::TempFolder x;
        test::SettingsBase settings_base{x.path("config")};
        x.write("gta/gta_sa.exe", "MZ game");
        std::vector<Json> answers;
        const Json call = {{"cmd", "deploy_and_launch_elevated"},
                           {"args", {{"gameDir", x.path("gta")}}}};
        session.receive(call.dump(), "valdoro://app/index.html", std::make_unique<Sink>(answers));
        ASSERT_TRUE(shell.run_until([&] { return !answers.empty(); }));
        EXPECT_EQ(shell.elevated_runs.size(), offered ? 1u : 0u);
        // The two messages differ: with the capability the recording shell was asked and its
        // refusal came back; without it the core answers by itself and the shell is not asked.
        EXPECT_EQ(answers[0], (Json{{"err", offered ? "запуск с правами администратора отменён"
                                                    : "повтор с правами администратора здесь "
                                                      "недоступен"}}));
        EXPECT_EQ(shell.work_progress.empty(), !offered) << "the work's end, at least";

        // Captured just to keep the failure's line out of the test's own output; the text is
        // thrown away.
        testing::internal::CaptureStderr();
        session.fail("the web engine did not start", "Не удалось запустить");
        testing::internal::GetCapturedStderr();
        // Without the capability the failure reaches no box, even though this session is not
        // driven by a program.
        EXPECT_EQ(shell.shown_failures.size(), offered ? 1u : 0u);
    }
}

} // namespace
