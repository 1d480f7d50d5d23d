#pragma once
// A game folder the player may not write into (one under Program Files, or another user's). Every
// file work that writes there builds its failure through here, so the player reads the same
// sentence whatever the work was.

#include "os/os.h"
#include "service/message.h"

namespace service {

inline const Message no_write_rights = "Нет прав на запись в папку игры.";

// `message` about a write into the game folder that failed with `error`, followed by a blank and
// no_write_rights when the system refused it for want of rights; unchanged otherwise.
Message write_failure(Message message, os::Error error);

} // namespace service
