#pragma once
// The platform layer: the only place that talks to the operating system. One back end per
// system (os_posix.cpp, os_win32.cpp), chosen by the build.
//
// Paths are native strings: raw bytes on POSIX, WTF-8 on Windows (UTF-8 that can also carry
// unpaired UTF-16 surrogates), so every name the system gives back can be handed to it again.
// A string that holds a NUL names nothing: every C interface would cut it short there and reach
// another entry, so no function here passes one to the system (they fail or find nothing).
// Text meant for people (messages, the settings file, the page) goes through folder_text().

#include "expected/expected.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// errno on POSIX, GetLastError() on Windows.
struct Error {
    int code;
    bool operator==(const Error&) const = default;
};

// The system's message for the code, trailing blanks and line breaks removed, then
// " (os error N)".
std::string error_text(Error error);

// Yes when the system refused for want of rights: EACCES or EPERM on POSIX, ERROR_ACCESS_DENIED
// on Windows. Not a full disk, a file in use or any other failure.
bool is_refused_for_rights(Error error);

// Yes when another program holds the file: ETXTBSY on POSIX, a sharing or lock violation on
// Windows.
bool is_in_use(Error error);

// Reasons of the launcher's own, which no system call gives; error_text renders each by its own
// short description, without a code.
// An entry that is neither a regular file nor a folder (a named pipe, a socket, a device): it is
// never opened, since opening one may wait forever.
Error not_a_regular_file();
// A file that changed (size, modification or change time) while it was copied.
Error changed_while_copied();

// Yes when the player declined the prompt for administrator rights that starting a program
// needed: ERROR_CANCELLED on Windows; never on POSIX, which asks no one.
bool is_declined_elevation(Error error);

// Whether this process has the administrator rights that starting it "as administrator" asked
// for: on Windows an elevated token, which it lacks when User Account Control is off (the start
// then runs with the player's own rights). POSIX starts no program that way, and says yes.
bool has_asked_for_rights();

template <class T> using Result = Expected<T, Error>;

// The native path joining rule (slash on POSIX, backslash on Windows).
std::string join(std::string_view folder, std::string_view name);

// The folder that holds the path, or nothing for a root or a path without a folder part.
std::optional<std::string> parent(std::string_view path);

// A path that names the same place whatever the current folder is.
bool is_absolute(std::string_view path);

// A native path or name as UTF-8 text: what the system cannot express as Unicode becomes U+FFFD.
std::string folder_text(std::string_view native);

// `other`: a named pipe, a socket, a device.
enum class EntryKind { file, folder, other };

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

// A file its owner marked as not to be written: no write permission for anyone, or immutable
// (POSIX); the read-only attribute (Windows). Links followed; no for a folder or for nothing
// there.
bool is_read_only_file(const std::string& path);

// A folder, and not a link (a symbolic link, a junction) that leads to one.
bool is_folder_itself(const std::string& path);

// The entry itself, its last component not followed, is a symbolic link or a name-surrogate
// reparse point (a junction, a volume mount point). A cloud-file placeholder is no link.
bool is_link(const std::string& path);

// The bytes this user may still write on the volume that holds `path`.
Result<std::uint64_t> free_space(const std::string& path);

// A hold on a folder for long file work in it, which one holder at a time gets, across
// processes: a second take fails with folder_busy(). Released when the object goes.
class FolderLock {
public:
    struct State;
    static Result<FolderLock> take(const std::string& folder);
    FolderLock(FolderLock&&) noexcept;
    FolderLock& operator=(FolderLock&&) noexcept;
    ~FolderLock();

private:
    explicit FolderLock(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// The error FolderLock::take fails with when the folder is held already.
Error folder_busy();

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

// At most `limit` bytes from the start of the file.
Result<std::string> read_file(const std::string& path, std::size_t limit);

// What a long copy reports and heeds between its blocks: the bytes of the file copied since the
// last report, and a request to stop, which ends the copy with copy_stopped().
struct CopyProgress {
    std::function<void(std::uint64_t bytes)> copied;
    std::stop_token stop;
};

// The error a copy ends with when it was asked to stop.
Error copy_stopped();

// Whether two files hold the same bytes, read side by side in blocks with the system's
// read-ahead; memory stays the same whatever their size. The bytes found equal are reported after
// each block (`copied`), and a stop request ends the comparison with copy_stopped(). Fails when
// either file cannot be opened or read (a folder included).
Result<bool> same_contents(const std::string& first, const std::string& second,
                           const CopyProgress& progress = {});

// Reads the file from start to end, handing each block to `block`; memory stays the same
// whatever its size. The bytes of each block are reported (`copied`), and a stop request ends the
// reading with copy_stopped(). Fails when the file cannot be opened or read (a folder included).
Result<void> read_in_blocks(const std::string& path,
                            const std::function<void(std::string_view block)>& block,
                            const CopyProgress& progress = {});

// New contents for several files, put in place together. Each goes to a temporary file of a
// unique, short name of fixed length beside its target (so it fits wherever the target's name
// fits), held open and locked against a sweep until it has taken its name; commit() makes them all
// reach the disk and renames each over its target; flush_folders() makes the renames of every
// commit so far durable. A crash, a full
// disk or a second launcher writing at the same time leaves every target either as it was or
// whole, never a mix (a rename lost to a power cut leaves the old file and a temporary one that
// the next write sweeps), and costs one flush per batch rather than one per file. A target that is
// a link stays a link: the file it points to is replaced. A target nobody may write to (read-only)
// is kept: staging it fails. A source that changes while it is copied is copied again once, then
// the copy fails with changed_while_copied(). Only regular files are copied, and a target that is
// neither a regular file nor a folder is not replaced: both fail with not_a_regular_file().
// Temporary files that were not put in place go when the batch does.
//
// A commit runs on a thread of its own (start_commit), so that the next batch can be filled
// meanwhile; waiting for it heeds a stop request: the commit is then given up at once, its files
// not renamed yet are removed, and its thread, which may still be inside a flush of a slow disk,
// ends on its own without renaming anything more.
class StagedFiles {
public:
    struct State;
    StagedFiles();
    StagedFiles(StagedFiles&&) noexcept;
    StagedFiles& operator=(StagedFiles&&) noexcept;
    ~StagedFiles();

    // A copy of the file `from` (content and attributes: permission bits on POSIX) for `to`.
    Result<void> add_copy(const std::string& from, const std::string& to,
                          const CopyProgress& progress = {});
    Result<void> add_bytes(const std::string& to, std::string_view bytes);

    std::size_t files() const;
    std::uint64_t bytes() const;

    // Starts committing what is staged; the batch is empty afterwards and can be filled again,
    // though only one commit of a batch is in flight at a time.
    void start_commit();
    // Whether a commit is in flight.
    bool committing() const;
    // The commit in flight: one result per file, in the order staged. When the flush before the
    // renames fails, nothing is renamed and every file has that error. Nothing when asked to stop
    // first: the commit is given up. No commit in flight: no results.
    std::optional<std::vector<Result<void>>> finish_commit(const std::stop_token& stop = {});
    // start_commit, then finish_commit.
    std::vector<Result<void>> commit();

    // Flushes the folders that commits have renamed files into, once each file system. Nothing
    // when asked to stop first: the flush goes on on its own, and the files are in place
    // already.
    std::optional<Result<void>> flush_folders(const std::stop_token& stop = {});

private:
    std::unique_ptr<State> state_;
};

// A batch of one, committed and its folder flushed: replaces the file at `path` with `bytes` in
// one step.
Result<void> write_file_atomically(const std::string& path, std::string_view bytes);

// The same for a copy of the file `from`.
Result<void> copy_file_atomically(const std::string& from, const std::string& to);

// Makes a new file at `path` with `bytes`, on the disk when this returns. Fails when anything is
// at that name already, a link included: nothing there is replaced or followed.
Result<void> write_new_file(const std::string& path, std::string_view bytes);

// Removes from `folder` the temporary files that an interrupted write left there (known by the
// mark in their names); those another launcher is writing right now stay. Best effort.
void sweep_leftovers(const std::string& folder);

// A new folder of a unique name that only this user may open, for handing files between two
// programs of the player's; on Windows the administrators may open it as well, since a program
// the player starts with administrator rights may run as another user. Removed with the files in
// it when the object goes.
class PrivateFolder {
public:
    // How the folders' names begin.
    static constexpr std::string_view name_prefix = "valdoro-";

    static Result<PrivateFolder> make();
    // Whether `path` names an entry directly in an absolute folder named as make() names them,
    // wherever that is: what a program handed such a path by another checks before writing there.
    static bool holds(std::string_view path);
    // Whether the folder itself (no link) belongs to the user who made it for us and no one
    // else may open it: on POSIX this process's user; on Windows its owner, whoever that is (a
    // program with administrator rights may run as another user), with the administrators.
    static bool is_private(const std::string& folder);
    PrivateFolder(PrivateFolder&& other) noexcept;
    PrivateFolder& operator=(PrivateFolder&& other) noexcept;
    ~PrivateFolder();

    const std::string& path() const { return path_; }

private:
    explicit PrivateFolder(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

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

// Whether that runner can start the game's client, a 32-bit Windows program: always on Windows.
// Elsewhere `missing` when no file of the runner's name is found (the name itself when it holds a
// slash, else on PATH), `no_32_bit` when its installation has Wine's 64-bit Windows libraries and
// not the 32-bit ones.
enum class RunnerReadiness { ready, missing, no_32_bit };
RunnerReadiness windows_program_runner_readiness(const std::vector<std::string>& runner);

// A full path that this user's Windows keeps as the string value `name` of
// HKEY_CURRENT_USER\<key>, as a native path. On Windows it comes from the registry, an
// expandable string expanded. Elsewhere it comes from the user.reg of the Wine prefix that
// Windows programs run in (WINEPREFIX, else ~/.wine), mapped through the prefix's drive links;
// an expandable string that names variables gives nothing there, as the values of those are
// Wine's to make. Nothing when the value is missing, no string, no full path, or unreadable.
std::optional<std::string> user_registry_path(std::string_view key, std::string_view name);

// The first IPv4 address the system's resolver gives for a host name (or dotted address); nothing
// when it gives none. Blocks as long as the resolver takes.
std::optional<std::array<std::uint8_t, 4>> resolve_ipv4(const std::string& host);

// The same, given up (nothing) within 0.1 s of a stop request: the system's resolver cannot be
// interrupted, so it runs on a thread of its own, which ends when the resolver returns and whose
// answer is then dropped.
std::optional<std::array<std::uint8_t, 4>> resolve_ipv4(const std::string& host,
                                                        const std::stop_token& stop);

// One question to a UDP peer on IPv4: `request` goes out `attempts` times, `interval` apart, and
// the first datagram that comes back from that very address and port and that `accept` takes is
// the answer; waiting ends `interval` after the last request. Datagrams from anyone else, or that
// `accept` refuses, are dropped as they come. A stop request ends it within 0.1 s.
struct DatagramExchange {
    std::array<std::uint8_t, 4> address;
    std::uint16_t port;
    std::string request;
    int attempts = 2;
    std::chrono::milliseconds interval{1000};
    std::function<bool(std::string_view answer)> accept;
    std::stop_token stop;
};

struct DatagramAnswer {
    std::string bytes;
    // From the last request sent before the answer came.
    std::chrono::milliseconds round_trip;
};

// The answer, nothing when none came in time, or why the exchange could not be made at all.
// Answers longer than 4 KiB are cut there (and so refused by any `accept` that checks lengths).
Result<std::optional<DatagramAnswer>> exchange_datagrams(const DatagramExchange& exchange);

struct SpawnOptions {
    std::string program;
    std::vector<std::string> args;
    std::string working_folder;
};

// A program spawn_detached started. It is not tied to our lifetime and never waited for; while
// we run, whether it has ended can be asked.
class StartedProcess {
public:
    struct State;
    explicit StartedProcess(std::unique_ptr<State> state);
    StartedProcess(StartedProcess&&) noexcept;
    StartedProcess& operator=(StartedProcess&&) noexcept;
    ~StartedProcess();

    // Its exit status once it has ended, nothing while it runs; never waits. On POSIX a program
    // a signal ended gives 128 plus the signal's number, as shells tell it.
    std::optional<int> exit_status();

private:
    std::unique_ptr<State> state_;
};

// Starts the program and lets it go: not waited for, not tied to our lifetime (on POSIX in a
// session of its own). Fails when the system cannot start it (missing program, bad image, no
// access).
Result<StartedProcess> spawn_detached(const SpawnOptions& options);

} // namespace os
