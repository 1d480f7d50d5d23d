/*
 * Splits a deploy between two processes: one starts a second instance through a callback, the
 * other runs there, copies the package and answers with an exit status and a result file. The
 * first accepts the deploy only if status and file agree, then remembers the path and launches the
 * game itself. The file lies in a private folder made before the start.
 */
#include "service/elevated_deploy.h"

#include "os/os.h"
#include "os/text.h"
#include "service/deploy.h"
#include "service/package.h"

namespace service {
namespace {

// Far more than any message of the file work; a bigger file is not the second instance's.
constexpr std::size_t result_size_limit = 16 << 10;

// A package root at the root of a drive: any user may make C:\clientupdate\game there.
bool at_a_drive_root(const std::string& package,
                     const std::optional<std::string>& launcher_folder) {
    auto root = find_package_root(launcher_folder);
    return root && !os::parent(*root) &&
           package == os::join(os::join(*root, "clientupdate"), "game");
}

Message unfinished(int exit_status) {
    return "работа с правами администратора не завершилась (код " + std::to_string(exit_status) +
           ")";
}

} // namespace

Expected<StartedGame, Message> deploy_elevated_and_launch(const std::string& game_folder,
                                                          const ElevatedStart& start,
                                                          const FileWork& work) {
    auto folder = os::PrivateFolder::make();
    if (!folder) return unexpected("папка для ответа: " + os::error_text(folder.error()));
    const auto result_file = os::join(folder->path(), "result");
    auto exit_status = start(game_folder, result_file);
    if (!exit_status) return unexpected(exit_status.error());
    if (auto deployed = read_elevated_result(*exit_status, result_file); !deployed)
        return unexpected(deployed.error());
    // A stop seen here comes after the files are in place: they stay, but the game is not
    // launched.
    if (work.stop.stop_requested()) return unexpected(stopped_message);
    return remember_and_launch(game_folder);
}

int run_elevated_deploy(const std::string& game_folder, const std::string& result_file,
                        const std::optional<std::string>& launcher_folder, bool has_rights) {
    // Order matters: the parent is dereferenced only once the result file is known to lie in a
    // private folder.
    if (!os::is_absolute(game_folder) || !os::PrivateFolder::holds(result_file) ||
        !os::PrivateFolder::is_private(*os::parent(result_file)))
        return elevated_refused;
    // With the rights, a link would let the copy write where the player may not.
    if (auto package = resolve_package_dir(launcher_folder);
        package && (at_a_drive_root(*package, launcher_folder) ||
                    reaches_through_a_link(game_folder, *package)))
        return elevated_refused;
    // Neither this exit nor the refusals above write a result file; the status alone tells of
    // them.
    if (!has_rights) return elevated_without_rights;
    auto deployed = deploy_client(game_folder, launcher_folder);
    // An empty file stands for success, a filled one carries the failure's text. If it cannot be
    // written, even a finished deploy reports failure.
    if (!os::write_new_file(result_file, deployed ? "" : deployed.error())) return elevated_failed;
    return deployed ? elevated_done : elevated_failed;
}

Expected<void, Message> read_elevated_result(int exit_status, const std::string& result_file) {
    if (exit_status == elevated_without_rights)
        return unexpected(Message("Windows не дала прав администратора (контроль учётных записей "
                                  "выключен). Выберите другую папку игры."));
    // One byte over the limit is asked for, so that 16385 bytes are told from an allowed 16384.
    auto result = os::read_file(result_file, result_size_limit + 1);
    if (!result || result->size() > result_size_limit || !os::is_valid_utf8(*result))
        return unexpected(unfinished(exit_status));
    // A done status with text, a failed one with an empty file, or another status falls through to
    // the unfinished message with its code.
    if (exit_status == elevated_done && result->empty()) return {};
    if (exit_status == elevated_failed && !result->empty()) return unexpected(*result);
    return unexpected(unfinished(exit_status));
}

} // namespace service
