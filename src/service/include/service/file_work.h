#pragma once
// Long file work (copying the client package over the game folder): what it reports while it
// runs, and how it is asked to stop.

#include "service/message.h"

#include <cstdint>
#include <functional>
#include <stop_token>

namespace service {

// Skipped files count as done.
struct Progress {
    std::uint64_t bytes_done = 0;
    std::uint64_t bytes_total = 0;
    std::uint64_t files_done = 0;
    std::uint64_t files_total = 0;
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
