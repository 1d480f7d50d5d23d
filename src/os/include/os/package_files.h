#pragma once
// The file work that building a client package from downloads needs: a download that grows
// block by block and goes on where an earlier one stopped, second names for files that are there
// already, renames, removal of whole folders, and one flush for many entries.

#include "expected/expected.h"
#include "os/os.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// A file written at its end, made when missing.
class GrowingFile {
public:
    struct State;
    // `existing` is told the bytes the file holds already, block by block (memory stays the same
    // whatever its size), before this returns.
    static Result<GrowingFile> open(const std::string& path,
                                    const std::function<void(std::string_view)>& existing = {});
    GrowingFile(GrowingFile&&) noexcept;
    GrowingFile& operator=(GrowingFile&&) noexcept;
    ~GrowingFile();

    std::uint64_t size() const;
    Result<void> append(std::string_view bytes);
    // Back to no bytes.
    Result<void> clear();
    // Has the system begin writing the bytes to the disk without waiting for them (Linux), so
    // that flush_entries later has less left to wait for; elsewhere nothing. Only a hint.
    void start_writeback();
    // Closing can report a late write error.
    Result<void> close();

private:
    explicit GrowingFile(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// A second name for the file `existing` (a hard link); fails when anything is at `link` or the two
// lie on different volumes.
Result<void> hard_link(const std::string& existing, const std::string& link);

// Gives the file at `from` the name `to`, replacing a file there, in one step.
Result<void> rename_file(const std::string& from, const std::string& to);

// Nothing there is no failure.
Result<void> remove_file(const std::string& path);

// Removes the folder and everything in it; links in it are removed, never followed. Nothing there
// is no failure.
Result<void> remove_tree(const std::string& path);

// Makes the contents and names of the entries (files or folders) reach the disk: on Linux one
// flush of each file system they are on, which costs about what flushing one file does; on
// Windows a flush of each file (NTFS keeps names durable itself).
Result<void> flush_entries(const std::vector<std::string>& paths);

// The launcher's own folder for the player's data, as the system names such folders:
// %LOCALAPPDATA%\Valdoro on Windows, $XDG_DATA_HOME/valdoro (else ~/.local/share/valdoro) on
// POSIX. Nothing when the system gives no base for it.
std::optional<std::string> user_data_folder();

} // namespace os
