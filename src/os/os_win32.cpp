#include "os/abandonable_task.h"
#include "os/block_comparison.h"
#include "os/command_line.h"
#include "os/drive_path.h"
#include "os/error_text_rule.h"
#include "os/os.h"
#include "os/package_files.h"
#include "os/path_rules.h"
#include "os/process_start_win32.h"
#include "os/text.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <span>
#include <thread>
#include <utility>
#include <vector>
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>
#include <sddl.h>

namespace os {
namespace {

Unexpected<Error> last_error() {
    return {Error{static_cast<int>(::GetLastError())}};
}

Unexpected<Error> no_such_path() {
    return {Error{ERROR_INVALID_NAME}};
}

// Native paths are WTF-8, so every name the system gave us converts back to the same UTF-16.
std::wstring wide(std::string_view native) {
    auto text = utf16_from_wtf8(native);
    return {text.begin(), text.end()};
}

std::string native(std::wstring_view text) {
    return wtf8_from_utf16({reinterpret_cast<const char16_t*>(text.data()), text.size()});
}

bool has_unpaired_surrogate(std::wstring_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() &&
            text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            ++i;
        } else if (text[i] >= 0xD800 && text[i] <= 0xDFFF) {
            return true;
        }
    }
    return false;
}

// Closes the handle when it goes out of scope.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    Handle& operator=(Handle&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    ~Handle() {
        if (valid()) ::CloseHandle(handle_);
    }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    Result<void> close() {
        HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        if (!::CloseHandle(handle)) return last_error();
        return {};
    }

private:
    HANDLE handle_;
};

Result<void> write_all(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) return last_error();
        bytes.remove_prefix(written);
    }
    return {};
}

// Whether another program holds the file open without letting it be deleted, which a rename over
// it needs: what Windows answers ERROR_ACCESS_DENIED for as it does for want of rights.
bool held_by_another_program(const std::wstring& path) {
    HANDLE probe =
        ::CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        ::CloseHandle(probe);
        return false;
    }
    return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

// An antivirus or an indexer may hold a new file, or the target, for a moment: a rename refused
// for that is tried again for up to five seconds before the refusal counts.
constexpr auto rename_patience = std::chrono::seconds(5);

// Renames the open file over `to` through its own handle, which holds it, with no delete
// sharing, until it has its name.
Result<void> rename_over(HANDLE file, const std::string& to) {
    const auto target = wide(to);
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::copy(target.begin(), target.end(), rename->FileName);
    const auto given_up = std::chrono::steady_clock::now() + rename_patience;
    for (;;) {
        // Windows refuses to rename over a read-only file, and the callers count on that to leave
        // such a file alone; Wine would replace it, so the rule is kept here as well.
        DWORD existing = ::GetFileAttributesW(target.c_str());
        if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY))
            return unexpected(Error{ERROR_ACCESS_DENIED});
        if (::SetFileInformationByHandle(file, FileRenameInfo, rename,
                                         static_cast<DWORD>(buffer.size())))
            return {};
        auto failed = last_error();
        if (failed.error.code != ERROR_ACCESS_DENIED &&
            failed.error.code != ERROR_SHARING_VIOLATION)
            return failed;
        if (std::chrono::steady_clock::now() >= given_up) {
            if (failed.error.code == ERROR_ACCESS_DENIED && held_by_another_program(target))
                return unexpected(Error{ERROR_SHARING_VIOLATION});
            return failed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Best effort, for cleaning up after a failure.
void remove_best_effort(const std::string& path) {
    const auto name = wide(path);
    if (::DeleteFileW(name.c_str())) return;
    // A copy of a read-only file is read-only too, and DeleteFileW refuses those.
    DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY) ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return;
    if (::SetFileAttributesW(name.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) &&
        !::DeleteFileW(name.c_str()))
        ::SetFileAttributesW(name.c_str(), attributes);
}

// The new content in a file of a unique name beside the target, held open without sharing from
// its making until it has taken the target's name, so that nobody else can open or remove it
// meanwhile.
struct Temporary {
    std::string name;
    std::string target;
    Handle file;
    // The source's attributes, which the copy takes once its content is flushed (a read-only
    // file takes no more writes).
    DWORD attributes = 0;
    std::uint64_t bytes = 0;
};

// The new file of that name, to be written, renamed and, should it come to that, deleted through
// this handle alone.
Result<Handle> make_held_file(const std::string& name) {
    Handle file(::CreateFileW(wide(name).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return last_error();
    return file;
}

// `make(name)` makes a new file of that unique name with the new content, failing with
// ERROR_FILE_EXISTS if the name is taken.
bool is_name_surrogate(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    HANDLE find = ::FindFirstFileW(path.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    ::FindClose(find);
    return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           IsReparseTagNameSurrogate(found.dwReserved0);
}

// Where a write to `path` lands: a symbolic link to a file stays a link, and the file it leads to
// gets the content, as on Linux. (A link that leads nowhere is replaced.)
std::string final_target(const std::string& path) {
    const auto name = wide(path);
    if (!is_name_surrogate(name)) return path;
    Handle file(::CreateFileW(name.c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr));
    if (!file.valid()) return path;
    std::wstring final(MAX_PATH, L'\0');
    for (;;) {
        DWORD length =
            ::GetFinalPathNameByHandleW(file.get(), final.data(), static_cast<DWORD>(final.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return path;
        if (length < final.size()) {
            final.resize(length);
            break;
        }
        final.resize(length + 1);
    }
    // "\\?\C:\…" or "\\?\UNC\server\…": the plain form, as the rest of the layer writes it.
    if (final.starts_with(L"\\\\?\\UNC\\")) return native(L"\\\\" + final.substr(8));
    if (final.starts_with(L"\\\\?\\")) return native(final.substr(4));
    return native(final);
}

template <class Make> Result<Temporary> make_temporary(const std::string& link, Make make) {
    if (holds_nul(link)) return no_such_path();
    const auto path = final_target(link);
    static std::atomic<unsigned> counter;
    const auto folder = parent(path).value_or("");
    Result<Temporary> temporary = unexpected(Error{ERROR_FILE_EXISTS});
    while (!temporary && temporary.error().code == ERROR_FILE_EXISTS) {
        // Of fixed length: the process and a counter, eight hexadecimal digits each.
        char unique[17];
        std::snprintf(unique, sizeof unique, "%08lx%08x", ::GetCurrentProcessId(), counter++);
        auto name = join(folder, std::string(temporary_mark) + unique);
        temporary = make(name);
        if (temporary) {
            temporary->name = std::move(name);
            temporary->target = path;
        }
    }
    return temporary;
}

bool is_name_of_itself_or_parent(const wchar_t* name) {
    return std::wstring_view(name) == L"." || std::wstring_view(name) == L"..";
}

} // namespace

std::string error_text(Error error) {
    if (auto own = own_error_text(error.code)) return *own;
    wchar_t* buffer = nullptr;
    // Language 0: the thread's, then the user's, then the system's language, then English.
    DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                        FORMAT_MESSAGE_IGNORE_INSERTS,
                                    nullptr, static_cast<DWORD>(error.code), 0,
                                    reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length ? std::wstring(buffer, length) : L"неизвестная ошибка";
    ::LocalFree(buffer);
    return render_error_text(utf8_from_wtf8(native(text)), static_cast<DWORD>(error.code));
}

bool is_refused_for_rights(Error error) {
    return error.code == ERROR_ACCESS_DENIED;
}

bool is_in_use(Error error) {
    return error.code == ERROR_SHARING_VIOLATION || error.code == ERROR_LOCK_VIOLATION;
}

bool is_declined_elevation(Error error) {
    return error.code == ERROR_CANCELLED;
}

bool has_asked_for_rights() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool elevated =
        ::GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
        elevation.TokenIsElevated;
    ::CloseHandle(token);
    return elevated;
}

std::string join(std::string_view folder, std::string_view name) {
    return join_windows(folder, name);
}

std::optional<std::string> parent(std::string_view path) {
    return parent_windows(path);
}

bool is_absolute(std::string_view path) {
    return is_absolute_windows(path);
}

std::string folder_text(std::string_view native_path) {
    return utf8_from_wtf8(native_path);
}

namespace {

std::optional<BY_HANDLE_FILE_INFORMATION> entry_information(const std::string& path) {
    if (holds_nul(path)) return std::nullopt;
    // Opening the entry follows links, so a link to a folder reads as that folder and a broken
    // link fails here. No access is asked for, so a file that another program holds open without
    // sharing can still be looked at; backup semantics let the call open folders.
    Handle entry(::CreateFileW(wide(path).c_str(), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!entry.valid()) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(entry.get(), &info)) return std::nullopt;
    return info;
}

} // namespace

std::optional<Attributes> attributes(const std::string& path) {
    auto found = entry_information(path);
    if (!found) return std::nullopt;
    const auto& info = *found;
    auto wide_value = [](DWORD high, DWORD low) {
        return (static_cast<std::uint64_t>(high) << 32) | low;
    };
    return Attributes{
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::folder : EntryKind::file,
        wide_value(info.nFileSizeHigh, info.nFileSizeLow),
        EntryId{info.dwVolumeSerialNumber, wide_value(info.nFileIndexHigh, info.nFileIndexLow)}};
}

bool is_folder_itself(const std::string& path) {
    if (holds_nul(path)) return false;
    DWORD found = ::GetFileAttributesW(wide(path).c_str());
    return found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_DIRECTORY) &&
           !(found & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool is_link(const std::string& path) {
    return !holds_nul(path) && is_name_surrogate(wide(path));
}

Result<std::uint64_t> free_space(const std::string& path) {
    if (holds_nul(path)) return no_such_path();
    ULARGE_INTEGER available{};
    if (!::GetDiskFreeSpaceExW(wide(path).c_str(), &available, nullptr, nullptr))
        return last_error();
    return static_cast<std::uint64_t>(available.QuadPart);
}

struct FolderLock::State {
    Handle mutex;
};

FolderLock::FolderLock(std::unique_ptr<State> state) : state_(std::move(state)) {}
FolderLock::FolderLock(FolderLock&&) noexcept = default;
FolderLock& FolderLock::operator=(FolderLock&&) noexcept = default;
FolderLock::~FolderLock() = default;

// A named object of the session, named after the folder's identity, so that two paths of one
// folder meet: the first to make it holds the folder until its handle goes, with the process at
// the latest.
Result<FolderLock> FolderLock::take(const std::string& folder) {
    auto found = attributes(folder);
    if (!found) return unexpected(Error{ERROR_PATH_NOT_FOUND});
    const auto name = L"Local\\valdoro-folder-" + std::to_wstring(found->id.volume) + L"-" +
                      std::to_wstring(found->id.index);
    Handle mutex(::CreateMutexW(nullptr, FALSE, name.c_str()));
    if (!mutex.valid()) return last_error();
    if (::GetLastError() == ERROR_ALREADY_EXISTS) return unexpected(folder_busy());
    return FolderLock(std::make_unique<State>(State{std::move(mutex)}));
}

bool is_read_only_file(const std::string& path) {
    auto info = entry_information(path);
    return info && (info->dwFileAttributes & FILE_ATTRIBUTE_READONLY) &&
           !(info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

struct FolderListing::State {
    HANDLE find;
    // FindFirstFileExW hands out the first entry itself; it waits here for the first next().
    bool holds_entry;
    WIN32_FIND_DATAW entry;
    ~State() {
        if (find != INVALID_HANDLE_VALUE) ::FindClose(find);
    }
};

FolderListing::FolderListing(std::unique_ptr<State> state) : state_(std::move(state)) {}
FolderListing::FolderListing(FolderListing&&) noexcept = default;
FolderListing& FolderListing::operator=(FolderListing&&) noexcept = default;
FolderListing::~FolderListing() = default;

Result<std::optional<std::string>> FolderListing::next() {
    for (;;) {
        if (state_->holds_entry) {
            state_->holds_entry = false;
        } else if (state_->find == INVALID_HANDLE_VALUE) {
            return std::optional<std::string>();
        } else if (!::FindNextFileW(state_->find, &state_->entry)) {
            if (::GetLastError() == ERROR_NO_MORE_FILES) return std::optional<std::string>();
            return last_error();
        }
        if (!is_name_of_itself_or_parent(state_->entry.cFileName))
            return std::optional<std::string>(native(state_->entry.cFileName));
    }
}

Result<FolderListing> list_folder(const std::string& path) {
    if (holds_nul(path)) return no_such_path();
    auto state = std::make_unique<FolderListing::State>();
    state->find = ::FindFirstFileExW(wide(join(path, "*")).c_str(), FindExInfoBasic, &state->entry,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    // A drive root has no "." or "..", so an empty one matches nothing at all.
    if (state->find == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_NOT_FOUND)
        return last_error();
    state->holds_entry = state->find != INVALID_HANDLE_VALUE;
    return FolderListing(std::move(state));
}

Result<void> create_folders(const std::string& path) {
    if (holds_nul(path)) return no_such_path();
    if (is_folder(path)) return {};
    if (auto above = parent(path); above && !is_folder(*above)) {
        if (auto made = create_folders(*above); !made) return made;
    }
    if (::CreateDirectoryW(wide(path).c_str(), nullptr)) return {};
    // Looking at the path sets the last error anew, so keep the one of the failed creation.
    auto failed = last_error();
    if (failed.error.code == ERROR_ALREADY_EXISTS && is_folder(path)) return {};
    return failed;
}

Result<std::string> read_file(const std::string& path, std::size_t limit) {
    if (holds_nul(path)) return no_such_path();
    Handle file(::CreateFileW(wide(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return last_error();
    std::string content;
    char buffer[1 << 16];
    while (content.size() < limit) {
        DWORD read = 0;
        DWORD wanted = static_cast<DWORD>(std::min(sizeof buffer, limit - content.size()));
        if (!::ReadFile(file.get(), buffer, wanted, &read, nullptr)) return last_error();
        if (read == 0) break;
        content.append(buffer, read);
    }
    return content;
}

Error copy_stopped() {
    return Error{ERROR_REQUEST_ABORTED};
}

namespace {

Result<Handle> open_to_read_through(const std::string& path) {
    if (holds_nul(path)) return no_such_path();
    // Read from start to end: the cache manager reads further ahead and drops what was read sooner.
    Handle file(::CreateFileW(wide(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) return last_error();
    return file;
}

// Reads until the buffer is full or the file ends; the bytes read.
Result<std::size_t> read_full(HANDLE file, std::span<char> buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        DWORD read = 0;
        if (!::ReadFile(file, buffer.data() + filled, static_cast<DWORD>(buffer.size() - filled),
                        &read, nullptr))
            return last_error();
        if (read == 0) break;
        filled += read;
    }
    return filled;
}

} // namespace

Result<bool> same_contents(const std::string& first, const std::string& second,
                           const CopyProgress& progress) {
    auto a = open_to_read_through(first);
    if (!a) return unexpected(a.error());
    auto b = open_to_read_through(second);
    if (!b) return unexpected(b.error());
    return compare_blocks([&](std::span<char> buffer) { return read_full(a->get(), buffer); },
                          [&](std::span<char> buffer) { return read_full(b->get(), buffer); },
                          progress);
}

Result<void> read_in_blocks(const std::string& path,
                            const std::function<void(std::string_view block)>& block,
                            const CopyProgress& progress) {
    auto file = open_to_read_through(path);
    if (!file) return unexpected(file.error());
    return read_blocks([&](std::span<char> buffer) { return read_full(file->get(), buffer); },
                       block, progress);
}

namespace {

// A batch handed to its commit, shared by the commit's thread and the waiter.
struct Commit {
    std::vector<Temporary> staged;
    // The file being renamed, outside the waiter's steps: its own thread removes it if it must.
    std::optional<std::size_t> renaming;
    // The files not renamed, which a waiter that gives up removes.
    void remove_unplaced() {
        for (std::size_t i = 0; i < staged.size(); ++i)
            if (i != renaming) remove(staged[i]);
    }
    static void remove(Temporary& temporary) {
        if (temporary.name.empty()) return;
        temporary.file = Handle(INVALID_HANDLE_VALUE);
        remove_best_effort(std::exchange(temporary.name, {}));
    }
};

using CommitTask = AbandonableTask<std::vector<Result<void>>>;

// The flushed file takes the source's attributes, then its name.
Result<void> place(Temporary& temporary) {
    if (temporary.attributes) {
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = temporary.attributes;
        if (!::SetFileInformationByHandle(temporary.file.get(), FileBasicInfo, &basic,
                                          sizeof basic))
            return last_error();
    }
    return rename_over(temporary.file.get(), temporary.target);
}

// Each file is flushed on its own: Windows has no flush of a whole volume short of administrator
// rights. By the time the batch is written the system's lazy writer has sent most of it to the
// disk already, so the flushes mostly wait for what is left. NTFS logs each rename before it
// returns.
std::vector<Result<void>> run_commit(Commit& commit, const CommitTask::Waiter& waiter) {
    auto& staged = commit.staged;
    std::vector<Result<void>> results(staged.size());
    for (auto& temporary : staged) {
        if (!::FlushFileBuffers(temporary.file.get())) {
            std::ranges::fill(results, Result<void>(last_error()));
            waiter.unless_abandoned([&] { commit.remove_unplaced(); });
            return results;
        }
    }
    for (std::size_t i = 0; i < staged.size(); ++i) {
        auto& temporary = staged[i];
        if (!waiter.unless_abandoned([&] { commit.renaming = i; })) break;
        // Outside the waiter's steps, since it may be tried again for seconds.
        results[i] = place(temporary);
        bool going_on = waiter.unless_abandoned([&] {
            commit.renaming.reset();
            if (!results[i]) return;
            temporary.name.clear();
            if (auto closed = temporary.file.close(); !closed) results[i] = closed;
        });
        if (!going_on) {
            // Given up meanwhile: this file is this thread's to remove, unless it has its name.
            if (!results[i]) Commit::remove(temporary);
            break;
        }
    }
    waiter.unless_abandoned([&] { commit.remove_unplaced(); });
    return results;
}

} // namespace

struct StagedFiles::State {
    std::vector<Temporary> staged;
    std::uint64_t bytes = 0;
    BatchCommit<Commit, std::vector<Result<void>>> commit;
    void drop() {
        for (auto& temporary : staged) {
            temporary.file = Handle(INVALID_HANDLE_VALUE);
            remove_best_effort(temporary.name);
        }
        staged.clear();
        bytes = 0;
    }
    ~State() { drop(); }
};

StagedFiles::StagedFiles() : state_(std::make_unique<State>()) {}
StagedFiles::StagedFiles(StagedFiles&&) noexcept = default;
StagedFiles& StagedFiles::operator=(StagedFiles&&) noexcept = default;
StagedFiles::~StagedFiles() = default;

std::size_t StagedFiles::files() const {
    return state_->staged.size();
}

std::uint64_t StagedFiles::bytes() const {
    return state_->bytes;
}

namespace {

// What a writer of the file changes: its size and its write and change times (and, for a file
// replaced meanwhile, its identity).
struct FileState {
    BY_HANDLE_FILE_INFORMATION identity;
    LARGE_INTEGER changed;
    bool operator==(const FileState& other) const {
        const auto& a = identity;
        const auto& b = other.identity;
        return a.nFileSizeHigh == b.nFileSizeHigh && a.nFileSizeLow == b.nFileSizeLow &&
               a.ftLastWriteTime.dwLowDateTime == b.ftLastWriteTime.dwLowDateTime &&
               a.ftLastWriteTime.dwHighDateTime == b.ftLastWriteTime.dwHighDateTime &&
               a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow &&
               changed.QuadPart == other.changed.QuadPart;
    }
};

std::optional<FileState> file_state(const std::wstring& path) {
    Handle file(::CreateFileW(path.c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr));
    FileState state{};
    FILE_BASIC_INFO basic{};
    if (!file.valid() || !::GetFileInformationByHandle(file.get(), &state.identity) ||
        !::GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic))
        return std::nullopt;
    state.changed = basic.ChangeTime;
    return state;
}

} // namespace

namespace {

// The source's content, its write time and its attributes, in a new temporary for `to`.
Result<void> copy_once(StagedFiles::State& state, const std::wstring& source, const std::string& to,
                       const CopyProgress& progress) {
    Handle input(::CreateFileW(source.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!input.valid()) return last_error();
    BY_HANDLE_FILE_INFORMATION about;
    if (!::GetFileInformationByHandle(input.get(), &about)) return last_error();
    auto temporary = make_temporary(to, [&](const std::string& name) -> Result<Temporary> {
        auto file = make_held_file(name);
        if (!file) return unexpected(file.error());
        return Temporary{{}, {}, std::move(*file)};
    });
    if (!temporary) return unexpected(temporary.error());
    auto given_up = [&](Error error) {
        Commit::remove(*temporary);
        return unexpected(error);
    };
    std::vector<char> buffer(1 << 20);
    for (;;) {
        if (progress.stop.stop_requested()) return given_up(copy_stopped());
        DWORD read = 0;
        if (!::ReadFile(input.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read,
                        nullptr))
            return given_up(last_error().error);
        if (read == 0) break;
        if (auto written = write_all(temporary->file.get(), {buffer.data(), read}); !written)
            return given_up(written.error());
        temporary->bytes += read;
        if (progress.copied) progress.copied(read);
    }
    if (!::SetFileTime(temporary->file.get(), nullptr, nullptr, &about.ftLastWriteTime))
        return given_up(last_error().error);
    constexpr DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                           FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    temporary->attributes =
        (about.dwFileAttributes & kept) ? (about.dwFileAttributes & kept) : FILE_ATTRIBUTE_NORMAL;
    state.bytes += temporary->bytes;
    state.staged.push_back(std::move(*temporary));
    return {};
}

} // namespace

Result<void> StagedFiles::add_copy(const std::string& from, const std::string& to,
                                   const CopyProgress& progress) {
    if (holds_nul(from)) return no_such_path();
    const auto source = wide(from);
    // A file rewritten while it was copied would leave a mix of its two versions, of the size
    // that later plays trust; it is copied again once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto before = file_state(source);
        auto copied = copy_once(*state_, source, to, progress);
        if (!copied) return copied;
        auto after = file_state(source);
        if (before && after && *before == *after) return {};
        state_->bytes -= state_->staged.back().bytes;
        Commit::remove(state_->staged.back());
        state_->staged.pop_back();
    }
    return unexpected(changed_while_copied());
}

Result<void> StagedFiles::add_bytes(const std::string& to, std::string_view bytes) {
    auto temporary = make_temporary(to, [&](const std::string& name) -> Result<Temporary> {
        auto file = make_held_file(name);
        if (!file) return unexpected(file.error());
        if (auto written = write_all(file->get(), bytes); !written) {
            *file = Handle(INVALID_HANDLE_VALUE);
            remove_best_effort(name);
            return unexpected(written.error());
        }
        return Temporary{{}, {}, std::move(*file)};
    });
    if (!temporary) return unexpected(temporary.error());
    state_->staged.push_back(std::move(*temporary));
    state_->bytes += bytes.size();
    return {};
}

void StagedFiles::start_commit() {
    Commit commit;
    commit.staged = std::exchange(state_->staged, {});
    state_->bytes = 0;
    state_->commit.start(std::move(commit), run_commit);
}

bool StagedFiles::committing() const {
    return state_->commit.running();
}

std::optional<std::vector<Result<void>>> StagedFiles::finish_commit(const std::stop_token& stop) {
    if (!state_->commit.started()) return std::vector<Result<void>>();
    return state_->commit.finish(stop);
}

std::vector<Result<void>> StagedFiles::commit() {
    start_commit();
    return *finish_commit();
}

// Each rename was durable when it returned.
std::optional<Result<void>> StagedFiles::flush_folders(const std::stop_token&) {
    return Result<void>();
}

Result<void> write_file_atomically(const std::string& path, std::string_view bytes) {
    StagedFiles batch;
    if (auto staged = batch.add_bytes(path, bytes); !staged) return staged;
    return batch.commit().front();
}

Result<void> write_new_file(const std::string& path, std::string_view bytes) {
    if (holds_nul(path)) return no_such_path();
    // CREATE_NEW fails on any entry of that name, a link or a junction included.
    Handle file(::CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return last_error();
    if (auto written = write_all(file.get(), bytes); !written) return written;
    if (!::FlushFileBuffers(file.get())) return last_error();
    return file.close();
}

Result<void> copy_file_atomically(const std::string& from, const std::string& to) {
    StagedFiles batch;
    if (auto staged = batch.add_copy(from, to); !staged) return staged;
    return batch.commit().front();
}

void sweep_leftovers(const std::string& folder) {
    auto listing = list_folder(folder);
    if (!listing) return;
    // A writer holds its file open without sharing until it has its place, so deleting one that
    // is being written fails and leaves it alone.
    for (auto name = listing->next(); name && *name; name = listing->next())
        if (is_temporary_name(**name)) remove_best_effort(join(folder, **name));
}

namespace {

// This process's user in the form security descriptors are written in, e.g. "S-1-5-21-…".
Result<std::wstring> user_sid() {
    HANDLE opened = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &opened)) return last_error();
    Handle token(opened);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<char> user(size);
    if (!::GetTokenInformation(token.get(), TokenUser, user.data(), size, &size))
        return last_error();
    LPWSTR text = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text))
        return last_error();
    std::wstring sid(text);
    ::LocalFree(text);
    return sid;
}

} // namespace

Result<PrivateFolder> PrivateFolder::make() {
    std::wstring base(MAX_PATH + 1, L'\0');
    DWORD length = ::GetTempPathW(static_cast<DWORD>(base.size()), base.data());
    if (length == 0) return last_error();
    if (length > base.size()) return unexpected(Error{ERROR_INSUFFICIENT_BUFFER});
    base.resize(length);
    auto sid = user_sid();
    if (!sid) return unexpected(sid.error());
    // Nothing inherited from the temporary folder: the user and the administrators alone, on the
    // folder and on every file made in it.
    const std::wstring rules = L"D:P(A;OICI;FA;;;" + *sid + L")(A;OICI;FA;;;BA)";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(rules.c_str(), SDDL_REVISION_1,
                                                                &descriptor, nullptr))
        return last_error();
    SECURITY_ATTRIBUTES security{sizeof security, descriptor, FALSE};
    static std::atomic<unsigned> counter;
    // A name that is taken may be anybody's: only a folder made here is used.
    Result<PrivateFolder> made = unexpected(Error{ERROR_ALREADY_EXISTS});
    for (int tries = 0; tries < 100 && !made && made.error().code == ERROR_ALREADY_EXISTS;
         ++tries) {
        auto name = join(native(base),
                         std::string(name_prefix) + std::to_string(::GetCurrentProcessId()) + "-" +
                             std::to_string(::GetTickCount64()) + "-" + std::to_string(counter++));
        if (::CreateDirectoryW(wide(name).c_str(), &security))
            made = PrivateFolder(std::move(name));
        else
            made = last_error();
    }
    ::LocalFree(descriptor);
    return made;
}

// The instance with the rights may run as another user (the administrator whose password was
// typed in), so the calling user is the folder's owner, whoever that is: its rules must let in no
// one but the owner, the administrators and the system.
bool PrivateFolder::is_private(const std::string& folder) {
    if (!is_folder_itself(folder)) return false;
    PSID administrators = nullptr, system = nullptr;
    bool own = ::ConvertStringSidToSidW(L"BA", &administrators) &&
               ::ConvertStringSidToSidW(L"SY", &system);
    PSID owner = nullptr;
    PACL rules = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    own = own &&
          ::GetNamedSecurityInfoW(wide(folder).c_str(), SE_FILE_OBJECT,
                                  OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                  nullptr, &rules, nullptr, &descriptor) == ERROR_SUCCESS;
    // No rules at all would let in everyone.
    own = own && owner && rules;
    for (DWORD i = 0; own && i < rules->AceCount; ++i) {
        void* entry = nullptr;
        if (!::GetAce(rules, i, &entry)) {
            own = false;
            break;
        }
        auto* header = static_cast<ACE_HEADER*>(entry);
        if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            own = false;
            break;
        }
        PSID allowed = &static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart;
        own = ::EqualSid(allowed, owner) || ::EqualSid(allowed, administrators) ||
              ::EqualSid(allowed, system);
    }
    ::LocalFree(descriptor);
    ::LocalFree(administrators);
    ::LocalFree(system);
    return own;
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept
    : path_(std::exchange(other.path_, {})) {}

PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept {
    std::swap(path_, other.path_);
    return *this;
}

PrivateFolder::~PrivateFolder() {
    if (path_.empty()) return;
    if (auto listing = list_folder(path_)) {
        for (auto name = listing->next(); name && *name; name = listing->next())
            remove_best_effort(join(path_, **name));
    }
    ::RemoveDirectoryW(wide(path_).c_str());
}

std::optional<std::string> environment(const char* name) {
    const auto wide_name = wide(name);
    std::wstring value(64, L'\0');
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                 static_cast<DWORD>(value.size()));
        if (length == 0 && ::GetLastError() != ERROR_SUCCESS) return std::nullopt;
        // Too small: the length asked for counts the terminating NUL; otherwise it does not.
        if (length < value.size()) {
            value.resize(length);
            break;
        }
        value.resize(length);
    }
    if (has_unpaired_surrogate(value)) return std::nullopt;
    return native(value);
}

std::optional<std::string> settings_base() {
    return environment("APPDATA");
}

Result<std::string> executable_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return last_error();
        // A path that fills the buffer may have been cut off: try again with more room.
        if (length < path.size()) {
            path.resize(length);
            return native(path);
        }
        path.resize(path.size() * 2);
    }
}

std::vector<std::string> windows_program_runner() {
    return {};
}

RunnerReadiness windows_program_runner_readiness(const std::vector<std::string>&) {
    return RunnerReadiness::ready;
}

std::optional<std::string> user_registry_path(std::string_view key, std::string_view name) {
    const auto key_name = wide(key), value_name = wide(name);
    // Asking for a string also takes an expandable one, expanded.
    std::wstring value(MAX_PATH, L'\0');
    for (;;) {
        DWORD size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER, key_name.c_str(), value_name.c_str(),
                                        RRF_RT_REG_SZ, nullptr, value.data(), &size);
        if (status == ERROR_MORE_DATA) {
            value.resize(std::max<std::size_t>(value.size() * 2, size / sizeof(wchar_t) + 1));
            continue;
        }
        if (status != ERROR_SUCCESS) return std::nullopt;
        value.resize(size / sizeof(wchar_t));
        break;
    }
    // What Windows programs see of a string ends at its first NUL, the terminating one at the
    // latest.
    if (auto nul = value.find(L'\0'); nul != std::wstring::npos) value.resize(nul);
    auto path = native(value);
    if (!split_drive_path(path) && !path.starts_with("\\\\")) return std::nullopt;
    return path;
}

struct StartedProcess::State {
    explicit State(HANDLE handle) : process(handle) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (process) ::CloseHandle(process);
    }
    HANDLE process;
};

StartedProcess::StartedProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}
StartedProcess::StartedProcess(StartedProcess&&) noexcept = default;
StartedProcess& StartedProcess::operator=(StartedProcess&&) noexcept = default;
StartedProcess::~StartedProcess() = default;

std::optional<int> StartedProcess::exit_status() {
    DWORD code = 0;
    if (!state_->process || ::WaitForSingleObject(state_->process, 0) != WAIT_OBJECT_0 ||
        !::GetExitCodeProcess(state_->process, &code))
        return std::nullopt;
    return static_cast<int>(code);
}

Result<StartedProcess> spawn_detached(const SpawnOptions& options) {
    if (holds_nul(options.program) || holds_nul(options.working_folder) ||
        std::ranges::any_of(options.args, [](const std::string& arg) { return holds_nul(arg); }))
        return no_such_path();
    // CreateProcessW may write into the command line, so it gets a buffer of its own.
    auto command_line = wide(windows_command_line(options.program, options.args));
    // An empty folder text means the current folder, which the child inherits by default.
    const auto folder = wide(options.working_folder);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!win32::process_start_calls().create_process(
            wide(options.program).c_str(), command_line.data(),
            folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
        if (::GetLastError() != win32::error_elevation_required) return last_error();
        auto elevated = win32::start_through_shell(options);
        if (!elevated) return unexpected(elevated.error());
        return StartedProcess(std::make_unique<StartedProcess::State>(*elevated));
    }
    ::CloseHandle(process.hThread);
    // Kept only to see the game's exit while we run; closing it never touches the game.
    return StartedProcess(std::make_unique<StartedProcess::State>(process.hProcess));
}

// The update's files (package_files.h).

namespace {

bool missing(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

// A read-only entry is made writable first, as DeleteFileW and RemoveDirectoryW refuse it.
void make_writable(const std::wstring& path) {
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
}

} // namespace

struct GrowingFile::State {
    HANDLE file = INVALID_HANDLE_VALUE;
    std::uint64_t size = 0;
    ~State() {
        if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    }
};

GrowingFile::GrowingFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
GrowingFile::GrowingFile(GrowingFile&&) noexcept = default;
GrowingFile& GrowingFile::operator=(GrowingFile&&) noexcept = default;
GrowingFile::~GrowingFile() = default;

Result<GrowingFile> GrowingFile::open(const std::string& path,
                                      const std::function<void(std::string_view)>& existing) {
    if (holds_nul(path)) return no_such_path();
    auto state = std::make_unique<State>();
    state->file = ::CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (state->file == INVALID_HANDLE_VALUE) return last_error();
    if (existing) {
        std::string buffer(1 << 20, '\0');
        for (;;) {
            DWORD read = 0;
            if (!::ReadFile(state->file, buffer.data(), static_cast<DWORD>(buffer.size()), &read,
                            nullptr))
                return last_error();
            if (read == 0) break;
            existing(std::string_view(buffer.data(), read));
            state->size += read;
        }
    } else {
        LARGE_INTEGER size;
        if (!::GetFileSizeEx(state->file, &size)) return last_error();
        state->size = static_cast<std::uint64_t>(size.QuadPart);
    }
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(state->size);
    if (!::SetFilePointerEx(state->file, end, nullptr, FILE_BEGIN)) return last_error();
    return GrowingFile(std::move(state));
}

std::uint64_t GrowingFile::size() const {
    return state_->size;
}

Result<void> GrowingFile::append(std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 30));
        DWORD written = 0;
        if (!::WriteFile(state_->file, bytes.data(), chunk, &written, nullptr)) return last_error();
        bytes.remove_prefix(written);
        state_->size += written;
    }
    return {};
}

Result<void> GrowingFile::clear() {
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(state_->file, start, nullptr, FILE_BEGIN) ||
        !::SetEndOfFile(state_->file))
        return last_error();
    state_->size = 0;
    return {};
}

void GrowingFile::start_writeback() {}

Result<void> GrowingFile::close() {
    HANDLE file = std::exchange(state_->file, INVALID_HANDLE_VALUE);
    if (!::CloseHandle(file)) return last_error();
    return {};
}

Result<void> hard_link(const std::string& existing, const std::string& link) {
    if (holds_nul(existing) || holds_nul(link)) return no_such_path();
    if (!::CreateHardLinkW(wide(link).c_str(), wide(existing).c_str(), nullptr))
        return last_error();
    return {};
}

Result<void> rename_file(const std::string& from, const std::string& to) {
    if (holds_nul(from) || holds_nul(to)) return no_such_path();
    if (!::MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return last_error();
    return {};
}

Result<void> remove_file(const std::string& path) {
    if (holds_nul(path)) return no_such_path();
    const auto name = wide(path);
    make_writable(name);
    if (!::DeleteFileW(name.c_str()) && !missing(::GetLastError())) return last_error();
    return {};
}

Result<void> remove_tree(const std::string& path) {
    if (holds_nul(path)) return no_such_path();
    const auto name = wide(path);
    DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return missing(::GetLastError()) ? Result<void>() : last_error();
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return remove_file(path);
    // A junction or a folder link goes as an entry of its own; what it leads to stays.
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        std::vector<std::string> names;
        WIN32_FIND_DATAW entry;
        HANDLE find = ::FindFirstFileExW(wide(join(path, "*")).c_str(), FindExInfoBasic, &entry,
                                         FindExSearchNameMatch, nullptr, 0);
        if (find == INVALID_HANDLE_VALUE) return last_error();
        do {
            std::wstring_view found = entry.cFileName;
            if (found != L"." && found != L"..")
                names.push_back(wtf8_from_utf16(
                    {reinterpret_cast<const char16_t*>(found.data()), found.size()}));
        } while (::FindNextFileW(find, &entry));
        ::FindClose(find);
        for (const auto& child : names)
            if (auto removed = remove_tree(join(path, child)); !removed) return removed;
    }
    make_writable(name);
    if (!::RemoveDirectoryW(name.c_str()) && !missing(::GetLastError())) return last_error();
    return {};
}

Result<void> flush_entries(const std::vector<std::string>& paths) {
    for (const auto& path : paths) {
        if (holds_nul(path)) return no_such_path();
        const auto name = wide(path);
        DWORD attributes = ::GetFileAttributesW(name.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return last_error();
        // NTFS keeps names durable itself once a rename or a link returns.
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        HANDLE entry = ::CreateFileW(name.c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (entry == INVALID_HANDLE_VALUE) return last_error();
        const bool flushed = ::FlushFileBuffers(entry);
        const auto error = last_error();
        ::CloseHandle(entry);
        if (!flushed) return error;
    }
    return {};
}

std::optional<std::string> user_data_folder() {
    auto base = environment("LOCALAPPDATA");
    if (!base || base->empty()) return std::nullopt;
    return join(*base, "Valdoro");
}

} // namespace os
