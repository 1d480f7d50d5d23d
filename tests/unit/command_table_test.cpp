#include "host/app_config.h"
#include "host/call_queue.h"
#include "service/settings.h"
#include "support/settled.h"
#include "support/support.h"

#include <gtest/gtest.h>
#include <map>

namespace {

using Json = nlohmann::json;

// A window that no command may reach.
class UntouchableWindow final : public host::WindowPort {
public:
    void close() override { ADD_FAILURE() << "a command closed the window"; }
    void minimize() override { ADD_FAILURE() << "a command minimised the window"; }
    void start_dragging() override { ADD_FAILURE() << "a command dragged the window"; }
    Size inner_size() const override { return {0, 0}; }
    Position outer_position() const override { return {0, 0}; }
    double scale_factor() const override { return 1; }
    std::string title() const override { return {}; }
    bool is_minimised() const override { return false; }
};

// What a call may leave behind.
enum class Effect {
    none,    // no file, no settings, no dialog, no game
    picks,   // the dialog opened once and the picked folder was saved
    deploys, // the package is in the game folder, the folder saved, the game started
    repairs, // the package is in the game folder; nothing else saved, no game started
};

struct DispatchCase {
    const char* label;
    std::string name;
    // Nothing: the call carries no argument object at all.
    std::optional<Json> args;
    // "<game>" stands for the game folder's text.
    Json reply;
    Effect effect;
};

void PrintTo(const DispatchCase& c, std::ostream* out) {
    *out << c.label;
}

Json not_found(const std::string& name) {
    return {{"err", "Command " + name + " not found"}};
}

Json rejected(const std::string& text) {
    return {{"err", text}};
}

const std::string bad_game_dir = "invalid args `gameDir` for command `deploy_and_launch`: ";

const DispatchCase cases[] = {
    {"find_game", "find_game", std::nullopt, {{"ok", "<game>"}}, Effect::none},
    {"find_game_ignores_its_arguments",
     "find_game",
     Json{{"gameDir", 5}, {"x", Json::array({1, 2})}},
     {{"ok", "<game>"}},
     Effect::none},
    {"find_game_with_non_object_arguments",
     "find_game",
     Json("text"),
     {{"ok", "<game>"}},
     Effect::none},
    {"pick_game", "pick_game", std::nullopt, {{"ok", "<game>"}}, Effect::picks},
    {"pick_game_ignores_its_arguments",
     "pick_game",
     Json{{"gameDir", "/elsewhere"}},
     {{"ok", "<game>"}},
     Effect::picks},
    {"deploy",
     "deploy_and_launch",
     Json{{"gameDir", "<game>"}},
     {{"ok", nullptr}},
     Effect::deploys},
    {"deploy_ignores_extra_members",
     "deploy_and_launch",
     Json{{"gameDir", "<game>"}, {"gamePath", "/elsewhere"}, {"x", nullptr}},
     {{"ok", nullptr}},
     Effect::deploys},
    {"verify",
     "verify_and_repair",
     Json{{"gameDir", "<game>"}},
     {{"ok", {{"filesChecked", 1}, {"filesRepaired", 1}, {"bytesCompared", 0}}}},
     Effect::repairs},

    {"name_capitalised", "Find_game", std::nullopt, not_found("Find_game"), Effect::none},
    {"name_upper_case", "FIND_GAME", std::nullopt, not_found("FIND_GAME"), Effect::none},
    {"name_with_trailing_blank", "find_game ", std::nullopt, not_found("find_game "), Effect::none},
    {"name_with_leading_blank", " pick_game", std::nullopt, not_found(" pick_game"), Effect::none},
    {"name_with_hyphens", "deploy-and-launch", Json{{"gameDir", "<game>"}},
     not_found("deploy-and-launch"), Effect::none},
    {"name_cased_deploy", "Deploy_And_Launch", Json{{"gameDir", "<game>"}},
     not_found("Deploy_And_Launch"), Effect::none},
    {"name_prefix", "deploy", Json{{"gameDir", "<game>"}}, not_found("deploy"), Effect::none},
    {"name_with_nul", std::string("pick_game\0", 10), std::nullopt,
     not_found(std::string("pick_game\0", 10)), Effect::none},
    {"name_empty", "", std::nullopt, not_found(""), Effect::none},
    {"name_cyrillic", "найти", std::nullopt, not_found("найти"), Effect::none},

    {"deploy_without_arguments", "deploy_and_launch", std::nullopt,
     rejected("command deploy_and_launch missing required key gameDir"), Effect::none},
    {"deploy_with_null_arguments", "deploy_and_launch", Json(nullptr),
     rejected("command deploy_and_launch missing required key gameDir"), Effect::none},
    {"deploy_with_empty_arguments", "deploy_and_launch", Json::object(),
     rejected("command deploy_and_launch missing required key gameDir"), Effect::none},
    {"deploy_with_other_key_only", "deploy_and_launch", Json{{"gamedir", "<game>"}},
     rejected("command deploy_and_launch missing required key gameDir"), Effect::none},
    {"deploy_with_array_arguments", "deploy_and_launch", Json::array({"<game>"}),
     rejected("command deploy_and_launch missing required key gameDir"), Effect::none},
    {"verify_without_arguments", "verify_and_repair", std::nullopt,
     rejected("command verify_and_repair missing required key gameDir"), Effect::none},
    {"verify_game_dir_integer", "verify_and_repair", Json{{"gameDir", 5}},
     rejected("invalid args `gameDir` for command `verify_and_repair`: invalid type: integer "
              "`5`, expected a string"),
     Effect::none},
    {"game_dir_null", "deploy_and_launch", Json{{"gameDir", nullptr}},
     rejected(bad_game_dir + "invalid type: null, expected a string"), Effect::none},
    {"game_dir_integer", "deploy_and_launch", Json{{"gameDir", 5}},
     rejected(bad_game_dir + "invalid type: integer `5`, expected a string"), Effect::none},
    {"game_dir_negative", "deploy_and_launch", Json{{"gameDir", -3}},
     rejected(bad_game_dir + "invalid type: integer `-3`, expected a string"), Effect::none},
    {"game_dir_float", "deploy_and_launch", Json{{"gameDir", 1.5}},
     rejected(bad_game_dir + "invalid type: floating point `1.5`, expected a string"),
     Effect::none},
    {"game_dir_boolean", "deploy_and_launch", Json{{"gameDir", true}},
     rejected(bad_game_dir + "invalid type: boolean `true`, expected a string"), Effect::none},
    {"game_dir_object", "deploy_and_launch", Json{{"gameDir", {{"path", "<game>"}}}},
     rejected(bad_game_dir + "invalid type: map, expected a string"), Effect::none},
    {"game_dir_array", "deploy_and_launch", Json{{"gameDir", Json::array({"<game>"})}},
     rejected(bad_game_dir + "invalid type: sequence, expected a string"), Effect::none},
};

// X/launcher/game is the client package, X/gta a game whose samp.exe records its start, X/config
// the settings base (holding X/gta as the saved folder) and X/picked a game for the dialog.
class Dispatch : public testing::TestWithParam<DispatchCase> {
protected:
    void SetUp() override {
        x.write("launcher/game/samp.dll", "client dll");
        x.write("gta/gta_sa.exe", "MZ game");
        x.write("gta/samp.dll", "stock dll");
        test::install_game_stub(x.path("gta"), x.path("launch.record"));
        service::save_game_path(x.path("gta"));
    }
    // Every file and folder below X with the content of each file.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : x.tree())
            files[entry] = entry.ends_with("/") ? "" : x.read(entry);
        return files;
    }

    Json with_game(const Json& value) const {
        if (value.is_string()) return value == "<game>" ? Json(x.path("gta")) : value;
        if (!value.is_structured()) return value;
        Json result = value;
        for (auto& member : result)
            member = with_game(member);
        return result;
    }

    std::string message(const DispatchCase& c) const {
        Json call{{"cmd", c.name}};
        if (c.args) call["args"] = with_game(*c.args);
        return call.dump();
    }

    test::TempFolder x;
    test::SettingsBase settings_base{x.path("config")};
    int dialogs = 0;
};

TEST_P(Dispatch, AnswersOnceWithTheExactReply) {
    const auto& c = GetParam();
    auto before = snapshot();
    host::CommandContext context{x.path("launcher"),
                                 [this] {
                                     ++dialogs;
                                     return std::optional<std::string>(x.path("gta"));
                                 },
                                 {}};
    UntouchableWindow window;
    auto reply = test::settled(host::answer_bridge_message(message(c), "valdoro://app/index.html",
                                                           "valdoro://app", context, window));

    EXPECT_EQ(host::envelope(reply), with_game(c.reply));
    switch (c.effect) {
    case Effect::none:
        EXPECT_EQ(snapshot(), before) << "nothing may be touched";
        EXPECT_EQ(dialogs, 0);
        break;
    case Effect::picks:
        EXPECT_EQ(dialogs, 1);
        EXPECT_EQ(service::load_game_path(), x.path("gta"));
        EXPECT_FALSE(x.exists("launch.record"));
        break;
    case Effect::deploys:
        EXPECT_EQ(dialogs, 0);
        EXPECT_EQ(x.read("gta/samp.dll"), "client dll");
        EXPECT_EQ(x.read("gta/samp.dll.valdoro-backup"), "stock dll");
        EXPECT_EQ(service::load_game_path(), x.path("gta"));
        EXPECT_TRUE(test::wait_for_launch(x.path("launch.record")));
        break;
    case Effect::repairs:
        EXPECT_EQ(dialogs, 0);
        EXPECT_EQ(x.read("gta/samp.dll"), "client dll");
        EXPECT_EQ(x.read("gta/samp.dll.valdoro-backup"), "stock dll");
        EXPECT_EQ(x.read("config/Valdoro/launcher.json"), before["config/Valdoro/launcher.json"]);
        EXPECT_FALSE(
            test::wait_for_launch(x.path("launch.record"), std::chrono::milliseconds(300)));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, Dispatch, testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.label); });

// What comes before a play's copy (the client update) runs on the play's worker, first: its
// failure is the play's one answer and nothing of the copy or the start happens; once it went
// well, the play goes on as ever. Both plays, the plain and the elevated one.
class BeforePlay : public Dispatch {};

TEST_F(BeforePlay, RunsFirstAndItsFailureIsTheAnswer) {
    for (const std::string name : {"deploy_and_launch", "deploy_and_launch_elevated"}) {
        SCOPED_TRACE(name);
        x.write("gta/samp.dll", "stock dll");
        auto before = snapshot();
        std::vector<std::string> seen;
        Expected<void, service::Message> outcome = unexpected(
            service::Message("Не удалось обновить клиент. Можно играть с текущим клиентом."));
        host::CommandContext context{
            x.path("launcher"), {}, [&](const std::string&, const std::string&) {
                seen.push_back("elevated copy");
                return Expected<int, std::string>(unexpected(std::string("отменено")));
            }};
        context.before_play = [&](const service::FileWork&) {
            // The copy has not begun: the game folder is as it was.
            seen.push_back(x.read("gta/samp.dll"));
            return outcome;
        };
        UntouchableWindow window;
        Json call{{"cmd", name}, {"args", {{"gameDir", x.path("gta")}}}};
        auto answer = [&] {
            return host::envelope(test::settled(host::answer_bridge_message(
                call.dump(), "valdoro://app/index.html", "valdoro://app", context, window)));
        };
        EXPECT_EQ(answer(), Json({{"err", outcome.error()}}));
        EXPECT_EQ(seen, std::vector<std::string>{"stock dll"});
        EXPECT_EQ(snapshot(), before);

        outcome = {};
        seen.clear();
        answer();
        if (name == "deploy_and_launch") {
            EXPECT_EQ(seen, std::vector<std::string>{"stock dll"});
            EXPECT_EQ(x.read("gta/samp.dll"), "client dll");
            EXPECT_TRUE(test::wait_for_launch(x.path("launch.record")));
        } else {
            EXPECT_EQ(seen, (std::vector<std::string>{"stock dll", "elevated copy"}));
        }
    }
}

// The bodies' own answers travel unchanged: a failed command rejects with its Russian message,
// a cancelled dialog resolves with null, and nothing is saved.
class CommandAnswers : public testing::Test {
protected:
    Json call(const std::string& name, const Json& args, service::FolderDialog dialog) {
        host::CommandContext context{x.path("launcher"), std::move(dialog), elevated_start};
        auto answer = host::handle_command(name, args, context);
        EXPECT_TRUE(answer) << name << " is a command";
        return answer ? host::envelope(test::settled(std::move(*answer))) : Json();
    }

    static service::FolderDialog picking(const std::optional<std::string>& folder) {
        return [folder] { return folder; };
    }

    test::TempFolder x;
    test::SettingsBase settings_base{x.path("config")};
    // No Wine prefix with the installer's record, whatever the environment has.
    test::ScopedEnvironment wine_prefix{"WINEPREFIX", x.path("wine-prefix")};
    service::ElevatedStart elevated_start;
};

TEST_F(CommandAnswers, CarryTheBodiesOutcome) {
    x.make_folder("nogame");
    EXPECT_EQ(call("find_game", Json::object(), picking(std::nullopt)), Json({{"ok", nullptr}}));
    EXPECT_EQ(call("pick_game", Json::object(), picking(std::nullopt)), Json({{"ok", nullptr}}));
    EXPECT_EQ(call("pick_game", Json::object(), picking(x.path("nogame"))),
              Json({{"err", "В выбранной папке нет gta_sa.exe"}}));
    EXPECT_EQ(call("pick_game", Json::object(),
                   [] {
                       return service::FolderChoice(
                           unexpected(service::Message("Окно не открылось")));
                   }),
              Json({{"err", "Окно не открылось"}}));
    EXPECT_EQ(call("deploy_and_launch", {{"gameDir", x.path("nogame")}}, picking(std::nullopt)),
              Json({{"err", "В папке нет gta_sa.exe"}}));
    EXPECT_EQ(call("deploy_and_launch", {{"gameDir", ""}}, picking(std::nullopt)),
              Json({{"err", "В папке нет gta_sa.exe"}}));
    EXPECT_EQ(call("verify_and_repair", {{"gameDir", x.path("nogame")}}, picking(std::nullopt)),
              Json({{"err", "В папке нет gta_sa.exe"}}));
    EXPECT_FALSE(x.exists("config")) << "no failed or cancelled command saves anything";
}

// The play with the second instance: the game folder goes to it as the page gave it, and its
// outcome is the answer.
TEST_F(CommandAnswers, TheElevatedPlayTakesTheFolderAndCarriesTheOutcome) {
    std::vector<std::string> folders;
    elevated_start = [&](const std::string& game_folder, const std::string&) {
        folders.push_back(game_folder);
        return Expected<int, std::string>(
            unexpected(std::string("запуск с правами администратора отменён")));
    };
    EXPECT_EQ(
        call("deploy_and_launch_elevated", {{"gameDir", x.path("gta")}}, picking(std::nullopt)),
        Json({{"err", "запуск с правами администратора отменён"}}));
    EXPECT_EQ(call("deploy_and_launch_elevated", Json::object(), picking(std::nullopt)),
              Json({{"err", "command deploy_and_launch_elevated missing required key gameDir"}}));
    EXPECT_EQ(folders, std::vector<std::string>{x.path("gta")});
    EXPECT_FALSE(x.exists("config"));
}

TEST_F(CommandAnswers, NamesOutsideTheTableAreLeftToTheCaller) {
    int dialogs = 0;
    host::CommandContext context{x.path("launcher"),
                                 [&] {
                                     ++dialogs;
                                     return std::optional<std::string>();
                                 },
                                 {}};
    for (const char* name : {"Pick_game", "window.close", "dialog.open", "pick_game()"})
        EXPECT_FALSE(host::handle_command(name, Json::object(), context)) << name;
    EXPECT_EQ(dialogs, 0);
}

} // namespace

namespace {

// open_link names an entry; only the profile's own URL for it reaches the system's handler.
TEST(OpenLink, OpensTheProfilesUrlForTheEntryAndNothingElse) {
    auto profile = service::read_profile(R"({"links": {"discord": "https://discord.example/v"},
        "news": [{"tag": "a", "title": "b", "link": null},
                 {"tag": "c", "title": "d", "link": "https://valdoro.example/n/2"}]})");
    std::vector<std::string> opened;
    Expected<void, std::string> outcome;
    host::CommandContext context{{}, {}, {}};
    context.profile = &profile;
    context.open_uri = [&](const std::string& url) {
        opened.push_back(url);
        return outcome;
    };
    auto call = [&](const Json& args) {
        return host::envelope(test::settled(*host::handle_command("open_link", args, context)));
    };
    EXPECT_EQ(call({{"entry", "discord"}}), Json({{"ok", nullptr}}));
    EXPECT_EQ(call({{"entry", "news2"}}), Json({{"ok", nullptr}}));
    for (const char* entry : {"site", "news1", "news3", "https://discord.example/v", "/etc/passwd"})
        EXPECT_EQ(call({{"entry", entry}}),
                  Json({{"err", "Для «" + std::string(entry) + "» в профиле сервера нет ссылки."}}))
            << entry;
    EXPECT_EQ(call({{"url", "https://evil.example"}}),
              Json({{"err", "command open_link missing required key entry"}}));
    EXPECT_EQ(opened, (std::vector<std::string>{"https://discord.example/v",
                                                "https://valdoro.example/n/2"}));

    outcome = unexpected(std::string("No application is registered as handling this file"));
    EXPECT_EQ(call({{"entry", "discord"}}),
              Json({{"err", "не удалось открыть ссылку: No application is registered as handling "
                            "this file"}}));
}

TEST(WatchServer, StartsTheQueriesOnlyWhenTheProfileAsksForTheStatus) {
    for (bool status : {true, false}) {
        auto profile =
            service::read_profile(status ? R"({"status": true})" : R"({"status": false})");
        int started = 0;
        host::CommandContext context{{}, {}, {}};
        context.profile = &profile;
        context.watch_server = [&] { ++started; };
        EXPECT_EQ(host::envelope(test::settled(
                      *host::handle_command("watch_server", Json::object(), context))),
                  Json({{"ok", nullptr}}));
        EXPECT_EQ(started, status ? 1 : 0);
    }
}

} // namespace
