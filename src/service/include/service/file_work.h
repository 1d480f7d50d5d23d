#pragma once
// Long file work (copying the client package over the game folder): what it reports while it
// runs, and how it is asked to stop.

#include "service/message.h"

#include <cstdint>
#include <functional>
#include <stop_token>

namespace service {

// What the work is doing while its bytes do not move on.
enum class Stage {
    // Comparing or copying: the bytes move on.
    copying,
    // Waiting for a batch written before to reach the disk, before the next can be written.
    writing,
    // Everything is written; the last writes are reaching the disk.
    finishing,
};

// Skipped files count as done. The bytes of a written file count as done when it is copied, but
// the whole is reached only once every file is in place.
struct Progress {
    std::uint64_t bytes_done = 0;
    std::uint64_t bytes_total = 0;
    std::uint64_t files_done = 0;
    std::uint64_t files_total = 0;
    Stage stage = Stage::copying;
};

struct FileWork {
    // Called on the thread that does the work, after every block; may be empty.
    std::function<void(const Progress&)> report;
    // Work asked to stop ends within a block, with nothing half-written, and answers
    // stopped_message.
    std::stop_token stop;
};

inline const Message stopped_message = "Остановлено: лаунчер закрывается";

} // namespace service
