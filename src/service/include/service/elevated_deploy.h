#pragma once
// A play whose file work a second instance of the launcher does with administrator rights, for a
// game folder the player may not write. The second instance does the file work alone and reports
// back through its exit status and a result file in a folder only the player (and the
// administrators) may open; the first instance trusts nothing else, and then saves the folder and
// starts the game itself, without the rights.

#include "expected/expected.h"
#include "os/os.h"
#include "service/file_work.h"
#include "service/launch.h"
#include "service/message.h"

#include <functional>
#include <optional>
#include <string>

namespace service {

// The second instance's exit status: the files are in place; the work failed and the result file
// holds its message.
inline constexpr int elevated_done = 0;
inline constexpr int elevated_failed = 1;
// Nothing ran: the game folder or the result file were not what a first instance passes.
inline constexpr int elevated_refused = 2;
// Nothing ran: the system started the second instance without administrator rights (User
// Account Control is off), so its work would fail as the first instance's did.
inline constexpr int elevated_without_rights = 3;

// Starts the second instance with the game folder and the result file it is to write, waits for
// it to end and gives its exit status, or the message why it did not run (the player declined).
using ElevatedStart = std::function<Expected<int, Message>(const std::string& game_folder,
                                                           const std::string& result_file)>;

// The first instance's side: the second started through `start` and waited for, its result read;
// on success the folder saved and the game started. Work asked to stop while the second instance
// ran saves nothing and starts nothing (the second instance is not stopped: it ends its work).
Expected<StartedGame, Message> deploy_elevated_and_launch(const std::string& game_folder,
                                                          const ElevatedStart& start,
                                                          const FileWork& work = {});

// The second instance's side: deploy_client into the game folder with the package beside the
// launcher, its outcome written to the result file; the exit status. Whoever started it got the
// rights for it, so it takes only what a first instance passes: an absolute game folder (the
// current folder of a program with the rights is the system's), and a result file that is new,
// in a folder made as os::PrivateFolder makes them, the caller's and open to no one else; nothing
// is replaced or followed there. It touches nothing outside the game folder: work that would
// reach through a link (see reaches_through_a_link), or a package root at the root of a drive,
// is refused as well, before anything is written.
// `has_rights` is whether the system gave the rights asked for (os::has_asked_for_rights()).
int run_elevated_deploy(const std::string& game_folder, const std::string& result_file,
                        const std::optional<std::string>& launcher_folder,
                        bool has_rights = os::has_asked_for_rights());

// What the second instance's exit status and result file say.
Expected<void, Message> read_elevated_result(int exit_status, const std::string& result_file);

} // namespace service
