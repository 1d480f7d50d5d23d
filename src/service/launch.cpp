#include "service/launch.h"

#include "os/os.h"
#include "service/profile.h"

namespace service {

Expected<StartedGame, Message> launch_game(const std::string& game_folder) {
    const auto client = os::join(game_folder, "samp.exe");
    if (!os::is_file(client)) return unexpected(Message("В папке игры нет samp.exe"));
    const auto address = game_server_address();

    auto command = os::windows_program_runner();
    command.insert(command.end(), {client, address, "-c"});
    const os::SpawnOptions spawn{.program = command.front(),
                                 .args = {command.begin() + 1, command.end()},
                                 .working_folder = game_folder};
    auto started = os::spawn_detached(spawn);
    if (!started) return unexpected("запуск: " + os::error_text(started.error()));
    return std::move(*started);
}

} // namespace service
