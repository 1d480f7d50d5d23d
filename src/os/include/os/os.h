#pragma once
// The platform layer: the only place that talks to the operating system. One back end per
// system (os_posix.cpp, os_win32.cpp), chosen by the build.
//
// Paths are native strings: raw bytes on POSIX, WTF-8 on Windows (UTF-8 that can also carry
// unpaired UTF-16 surrogates), so every name the system gives back can be handed to it again.
// Text meant for people (messages, the settings file, the page) goes through folder_text().

#include "expected/expected.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// errno on POSIX, GetLastError() on Windows.
struct Error {
    int code;
};

// The system's message for the code, trailing blanks and line breaks removed, then
// " (os error N)".
std::string error_text(Error error);

template <class T> using Result = Expected<T, Error>;

// The native path joining rule (slash on POSIX, backslash on Windows).
std::string join(std::string_view folder, std::string_view name);

// The folder that holds the path, or nothing for a root or a path without a folder part.
std::optional<std::string> parent(std::string_view path);

// A native path or name as UTF-8 text: what the system cannot express as Unicode becomes U+FFFD.
std::string folder_text(std::string_view native);

enum class EntryKind { file, folder };

// What tells two entries apart even when they are reached through different links.
struct EntryId {
    std::uint64_t volume;
    std::uint64_t index;
    bool operator==(const EntryId&) const = default;
};

struct Attributes {
    EntryKind kind;
    std::uint64_t size;
    EntryId id;
};

// Links followed. Nothing when the entry cannot be read: missing, no access, a broken link.
std::optional<Attributes> attributes(const std::string& path);

inline bool is_file(const std::string& path) {
    auto a = attributes(path);
    return a && a->kind == EntryKind::file;
}

inline bool is_folder(const std::string& path) {
    auto a = attributes(path);
    return a && a->kind == EntryKind::folder;
}

// The entries of one folder in the file system's own order, without "." and "..".
class FolderListing {
public:
    struct State;
    explicit FolderListing(std::unique_ptr<State> state);
    FolderListing(FolderListing&&) noexcept;
    FolderListing& operator=(FolderListing&&) noexcept;
    ~FolderListing();

    // The next entry's name, or nothing at the end.
    Result<std::optional<std::string>> next();

private:
    std::unique_ptr<State> state_;
};

Result<FolderListing> list_folder(const std::string& path);

// Creates the folder and every missing folder above it; an existing folder is fine.
Result<void> create_folders(const std::string& path);

// Content and attributes (permission bits on POSIX). The target is created anew: a file already
// there, even a read-only one, is replaced.
Result<void> copy_file(const std::string& from, const std::string& to);

// Renames `from` over `to` in one step: `to` is either the old file or the new one, never a mix.
Result<void> replace_file(const std::string& from, const std::string& to);

// Best effort; for cleaning up after a failure, so there is nothing to report.
void remove_file(const std::string& path);

// At most `limit` bytes from the start of the file.
Result<std::string> read_file(const std::string& path, std::size_t limit);

// Writes a new file beside `path`, flushes it to the disk and renames it over `path`: a crash or
// a full disk leaves either the old content or the new one, never a cut-off file.
Result<void> write_file_atomically(const std::string& path, std::string_view bytes);

// Unset, or not valid Unicode: nothing.
std::optional<std::string> environment(const char* name);

// The per-user folder for application settings: APPDATA on Windows, the XDG config folder on
// POSIX. Nothing when the system gives none.
std::optional<std::string> settings_base();

// The full path of the running executable.
Result<std::string> executable_path();

// What a Windows program is started through: nothing on Windows; elsewhere the Wine runner
// (VALDORO_WINE, or "wine" looked up on PATH).
std::vector<std::string> windows_program_runner();

struct SpawnOptions {
    std::string program;
    std::vector<std::string> args;
    std::string working_folder;
};

// Starts the program and lets it go: no handle kept, not waited for, not tied to our lifetime.
// Fails when the system cannot start it (missing program, bad image, no access).
Result<void> spawn_detached(const SpawnOptions& options);

} // namespace os
