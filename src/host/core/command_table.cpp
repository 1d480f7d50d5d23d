#include "host/command_table.h"

#include "host/argument_decoding.h"
#include "service/deploy.h"

namespace host {

namespace {

Reply folder_reply(const std::optional<std::string>& folder) {
    return Reply::resolve(folder ? nlohmann::json(*folder) : nlohmann::json(nullptr));
}

// The argument object of find_game and pick_game is never read.
Answer find_game(const nlohmann::json&, const CommandContext& context) {
    return folder_reply(service::find_game(context.launcher_folder));
}

Answer pick_game(const nlohmann::json&, const CommandContext& context) {
    auto picked = service::pick_game(context.folder_dialog);
    if (!picked) return Reply::reject(picked.error());
    return folder_reply(*picked);
}

using Play =
    std::function<Expected<service::StartedGame, service::Message>(const service::FileWork& work)>;

// A play as work for the worker: what comes before the copy (the client update), then the copy
// and the start. A game that started is watched from now on; the page hears if it ends with a
// failure.
Job play_job(Play play, const CommandContext& context) {
    return [play = std::move(play), before_play = context.before_play,
            watch_game = context.watch_game](const service::FileWork& work) {
        if (before_play)
            if (auto ready = before_play(work); !ready) return Reply::reject(ready.error());
        auto played = play(work);
        if (!played) return Reply::reject(played.error());
        if (watch_game) watch_game(std::move(*played));
        return Reply::resolve(nullptr);
    };
}

// The arguments are read at once; the copy runs as work for the worker.
Answer deploy_and_launch(const nlohmann::json& args, const CommandContext& context) {
    auto game_folder = read_string_argument(args, "deploy_and_launch", "gameDir");
    if (!game_folder) return Reply::reject(game_folder.error());
    return play_job(
        [game_folder = *game_folder,
         launcher_folder = context.launcher_folder](const service::FileWork& work) {
            return service::deploy_and_launch(game_folder, launcher_folder, work);
        },
        context);
}

// The same play with the copy done by a second instance with administrator rights, which the
// worker waits for, so the window goes on meanwhile.
Answer deploy_and_launch_elevated(const nlohmann::json& args, const CommandContext& context) {
    auto game_folder = read_string_argument(args, "deploy_and_launch_elevated", "gameDir");
    if (!game_folder) return Reply::reject(game_folder.error());
    return play_job(
        [game_folder = *game_folder,
         start = context.elevated_start](const service::FileWork& work) {
            return service::deploy_elevated_and_launch(game_folder, start, work);
        },
        context);
}

// The same road as a play's, with the files compared by content; the answer counts what was done.
Answer verify_and_repair(const nlohmann::json& args, const CommandContext& context) {
    auto game_folder = read_string_argument(args, "verify_and_repair", "gameDir");
    if (!game_folder) return Reply::reject(game_folder.error());
    return Job([game_folder = *game_folder,
                launcher_folder = context.launcher_folder](const service::FileWork& work) {
        auto done = service::verify_and_repair(game_folder, launcher_folder, work);
        if (!done) return Reply::reject(done.error());
        return Reply::resolve({{"filesChecked", done->files},
                               {"filesRepaired", done->written},
                               {"bytesCompared", done->bytes_compared}});
    });
}

// The page names a tile or a card; only the profile's own URL for it is ever opened, so no page
// script can open another address or a file.
Answer open_link(const nlohmann::json& args, const CommandContext& context) {
    auto entry = read_string_argument(args, "open_link", "entry");
    if (!entry) return Reply::reject(entry.error());
    auto url = service::profile_link(*context.profile, *entry);
    if (!url) return Reply::reject("Для «" + *entry + "» в профиле сервера нет ссылки.");
    if (auto opened = context.open_uri(*url); !opened)
        return Reply::reject("не удалось открыть ссылку: " + opened.error());
    return Reply::resolve(nullptr);
}

// The page is ready: the status queries may begin, if the profile asks for them.
Answer watch_server(const nlohmann::json&, const CommandContext& context) {
    if (context.profile->status && context.watch_server) context.watch_server();
    return Reply::resolve(nullptr);
}

// The page is ready: the check for a client update may begin, where the profile names a source.
Answer check_update(const nlohmann::json&, const CommandContext& context) {
    if (context.check_update) context.check_update();
    return Reply::resolve(nullptr);
}

struct Command {
    std::string_view name;
    Answer (*body)(const nlohmann::json& args, const CommandContext& context);
};

constexpr Command commands[] = {
    {"find_game", find_game},
    {"pick_game", pick_game},
    {"deploy_and_launch", deploy_and_launch},
    {"verify_and_repair", verify_and_repair},
    {"deploy_and_launch_elevated", deploy_and_launch_elevated},
    {"open_link", open_link},
    {"watch_server", watch_server},
    {"check_update", check_update},
};

} // namespace

std::optional<Answer> handle_command(std::string_view name, const nlohmann::json& args,
                                     const CommandContext& context) {
    for (const auto& command : commands)
        if (command.name == name) return command.body(args, context);
    return std::nullopt;
}

} // namespace host
