#include "service/launch.h"

#include "os/os.h"
#include "service/profile.h"

namespace service {

Expected<void, Message> check_game_runner() {
    switch (os::windows_program_runner_readiness(os::windows_program_runner())) {
    case os::RunnerReadiness::ready:
        return {};
    case os::RunnerReadiness::missing:
        return unexpected(Message("Для запуска игры нужен Wine. Установите его (например, sudo apt "
                                  "install wine) и нажмите «Играть» снова."));
    case os::RunnerReadiness::no_32_bit:
        return unexpected(Message("Wine здесь без 32-битной части, а игра 32-битная. Установите "
                                  "пакет wine32 и нажмите «Играть» снова."));
    }
    return {};
}

Expected<StartedGame, Message> launch_game(const std::string& game_folder) {
    const auto client = os::join(game_folder, "samp.exe");
    if (!os::is_file(client)) return unexpected(Message("В папке игры нет samp.exe"));
    if (auto runner = check_game_runner(); !runner) return unexpected(runner.error());
    const auto address = game_server_address();

    auto command = os::windows_program_runner();
    command.insert(command.end(), {client, address, "-c"});
    const os::SpawnOptions spawn{.program = command.front(),
                                 .args = {command.begin() + 1, command.end()},
                                 .working_folder = game_folder};
    auto started = os::spawn_detached(spawn);
    if (!started) {
        // The game asked for administrator rights (players often tick this flag) and the player
        // said no to the prompt.
        if (os::is_declined_elevation(started.error()))
            return unexpected(Message("Запрос прав отклонён. Снимите у samp.exe флажок «Запускать "
                                      "эту программу от имени администратора»."));
        return unexpected("запуск: " + os::error_text(started.error()));
    }
    return std::move(*started);
}

} // namespace service
