#include "os/abandonable_task.h"
#include "os/block_comparison.h"
#include "os/error_text_rule.h"
#include "os/os.h"
#include "os/package_files.h"
#include "os/path_rules.h"
#include "os/system_calls.h"
#include "os/text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <span>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace os {

namespace {

posix::SystemCalls& sys() {
    return posix::system_calls();
}

Unexpected<Error> last_error() {
    return {Error{errno}};
}

Unexpected<Error> no_such_path() {
    return {Error{EINVAL}};
}

// Repeats a call that a signal interrupted before it did anything.
template <class Call> auto retrying(Call call) {
    for (;;) {
        auto result = call();
        if (result >= 0 || errno != EINTR) return result;
    }
}

// Closes the descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Descriptor() {
        if (fd_ >= 0) sys().close(fd_);
    }
    int get() const { return fd_; }
    // Closing can report a late write error (NFS, a full disk), so callers that wrote check it.
    // The descriptor is gone even when close() was interrupted, so that is no error.
    Result<void> close() {
        int fd = std::exchange(fd_, -1);
        if (sys().close(fd) != 0 && errno != EINTR) return last_error();
        return {};
    }

private:
    int fd_;
};

Result<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = retrying([&] { return sys().write(fd, bytes.data(), bytes.size()); });
        if (n < 0) return last_error();
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// Reports each block and stops between blocks when asked to.
class CopyBlocks {
public:
    explicit CopyBlocks(const CopyProgress& progress) : progress_(progress) {}
    bool stopped() const { return progress_.stop.stop_requested(); }
    void copied(std::uint64_t bytes) const {
        if (progress_.copied) progress_.copied(bytes);
    }

private:
    const CopyProgress& progress_;
};

Result<void> copy_with_read_write(int from, int to, const CopyBlocks& blocks) {
    char buffer[1 << 16];
    for (;;) {
        if (blocks.stopped()) return unexpected(copy_stopped());
        ssize_t n = retrying([&] { return sys().read(from, buffer, sizeof buffer); });
        if (n < 0) return last_error();
        if (n == 0) return {};
        if (auto written = write_all(to, {buffer, static_cast<std::size_t>(n)}); !written)
            return written;
        blocks.copied(static_cast<std::uint64_t>(n));
    }
}

// copy_file_range lets the kernel copy (or share extents) without the data passing through us;
// file systems and kernels that refuse it get the plain loop. Blocks of 8 MiB keep a stop
// request waiting a fraction of a second even on a slow disk.
Result<void> copy_contents(int from, int to, std::uint64_t size, const CopyBlocks& blocks) {
    constexpr std::uint64_t block = 8 << 20;
    for (std::uint64_t copied = 0; copied < size;) {
        if (blocks.stopped()) return unexpected(copy_stopped());
        ssize_t n = retrying([&] {
            return sys().copy_file_range(from, to,
                                         static_cast<std::size_t>(std::min(block, size - copied)));
        });
        if (n > 0) {
            copied += static_cast<std::uint64_t>(n);
            blocks.copied(static_cast<std::uint64_t>(n));
            continue;
        }
        if (n == 0) return {}; // the file shrank while we copied it
        if (copied == 0 &&
            (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
            return copy_with_read_write(from, to, blocks);
        return last_error();
    }
    return {};
}

// Reads until the buffer is full or the file ends; the bytes read.
Result<std::size_t> read_full(int fd, std::span<char> buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        ssize_t n = retrying(
            [&] { return sys().read(fd, buffer.data() + filled, buffer.size() - filled); });
        if (n < 0) return last_error();
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    return filled;
}

// Opening a named pipe for reading waits for a writer, maybe forever: files are opened without
// waiting, and anything but a regular file is refused before a byte is read.
Result<Descriptor> open_regular_file(const std::string& path, struct stat& status) {
    Descriptor file(
        retrying([&] { return sys().open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0); }));
    if (file.get() < 0) return last_error();
    if (sys().fstat(file.get(), &status) != 0) return last_error();
    if (S_ISDIR(status.st_mode)) return unexpected(Error{EISDIR});
    if (!S_ISREG(status.st_mode)) return unexpected(not_a_regular_file());
    return file;
}

Result<Descriptor> open_to_read_through(const std::string& path) {
    struct stat status;
    auto file = open_regular_file(path, status);
    if (!file) return file;
    posix::read_ahead_sequentially(file->get());
    return file;
}

// Where a write to `path` lands: links are followed to the last one's target, which need not
// exist yet, so that a link in the game folder stays a link.
Result<std::string> final_target(std::string path) {
    // The kernel's own limit on links in one look-up.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status;
        if (sys().lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
        std::string target(PATH_MAX, '\0');
        ssize_t n = sys().readlink(path.c_str(), target.data(), target.size());
        if (n < 0) return last_error();
        target.resize(static_cast<std::size_t>(n));
        path = target.starts_with('/') ? target : join(parent(path).value_or(""), target);
    }
    return unexpected(Error{ELOOP});
}

// Renaming over a file replaces it whoever may write to it (a rename asks only the folder), and
// root may write anything: so a file the player made read-only, or one that is not ours to write,
// is refused here, by its mode; and so is an entry a file cannot replace. The error, if any.
std::optional<Error> refused_target(const std::string& path) {
    struct stat status;
    if (sys().stat(path.c_str(), &status) != 0) return std::nullopt;
    if (S_ISDIR(status.st_mode)) return Error{EISDIR};
    if (!S_ISREG(status.st_mode)) return not_a_regular_file();
    if ((status.st_mode & 0222) == 0) return Error{EACCES};
    // A read-only file system answers EROFS, which no rights would help with.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return Error{errno};
    return std::nullopt;
}

// A new file of a unique name beside the final target of `path`, locked from its making until it
// is closed after its rename, so that a sweep by another launcher leaves it alone.
struct Temporary {
    std::string name;
    std::string target;
    Descriptor file;
};

Result<Temporary> make_temporary(const std::string& path) {
    if (holds_nul(path)) return no_such_path();
    auto target = final_target(path);
    if (!target) return unexpected(target.error());
    if (auto refused = refused_target(*target)) return unexpected(*refused);
    std::string name = join(parent(*target).value_or(""), std::string(temporary_mark) + "XXXXXX");
    Descriptor file(retrying([&] { return sys().mkostemp(name.data(), O_CLOEXEC); }));
    if (file.get() < 0) return last_error();
    ::flock(file.get(), LOCK_EX | LOCK_NB);
    return Temporary{std::move(name), std::move(*target), std::move(file)};
}

Result<void> syncfs_of(int fd) {
    return retrying([&] { return sys().syncfs(fd); }) == 0 ? Result<void>() : last_error();
}

// One flush of each file system the entries are on: `device` names an entry's, `flush` flushes
// it through the entry.
template <class Entries, class Device, class Flush>
Result<void> flush_each_file_system(const Entries& entries, Device device, Flush flush) {
    std::vector<dev_t> flushed;
    for (const auto& entry : entries) {
        auto on = device(entry);
        if (!on) return unexpected(on.error());
        if (std::ranges::find(flushed, *on) != flushed.end()) continue;
        if (auto done = flush(entry); !done) return done;
        flushed.push_back(*on);
    }
    return {};
}

// One file: its own flush. Several: one flush of each file system they are on, which costs about
// what flushing a single file does and far less than flushing each.
template <class Descriptors> Result<void> flush_all(const Descriptors& descriptors) {
    if (descriptors.size() == 1)
        return retrying([&] { return sys().fsync(descriptors.front()); }) == 0 ? Result<void>()
                                                                               : last_error();
    return flush_each_file_system(
        descriptors,
        [](int fd) -> Result<dev_t> {
            struct stat status;
            if (sys().fstat(fd, &status) != 0) return last_error();
            return status.st_dev;
        },
        [](int fd) { return syncfs_of(fd); });
}

// The folders that now hold renamed files, so that the renames survive a power cut: the one
// folder itself, or one flush of each file system they are on, with one folder open at a time
// (a package may bring more folders than a process may hold open).
Result<void> flush_folders_of(const std::vector<std::string>& targets) {
    std::vector<std::string> folders;
    for (const auto& target : targets) {
        auto folder = parent(target).value_or(".");
        if (std::ranges::find(folders, folder) == folders.end()) folders.push_back(folder);
    }
    auto open_folder = [](const std::string& folder) {
        return Descriptor(retrying(
            [&] { return sys().open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); }));
    };
    if (folders.size() == 1) {
        auto folder = open_folder(folders.front());
        if (folder.get() < 0) return last_error();
        return flush_all(std::vector<int>{folder.get()});
    }
    return flush_each_file_system(
        folders,
        [](const std::string& folder) -> Result<dev_t> {
            struct stat status;
            if (sys().stat(folder.c_str(), &status) != 0) return last_error();
            return status.st_dev;
        },
        [&](const std::string& name) -> Result<void> {
            auto folder = open_folder(name);
            if (folder.get() < 0) return last_error();
            return syncfs_of(folder.get());
        });
}

} // namespace

Error copy_stopped() {
    return Error{ECANCELED};
}

namespace {

// A batch handed to its commit, shared by the commit's thread and the waiter.
struct Commit {
    std::vector<Temporary> staged;
    // Targets renamed into place.
    std::vector<std::string> placed;
    // The files not renamed, which a waiter that gives up removes.
    void remove_unplaced() {
        for (auto& temporary : staged)
            if (!temporary.name.empty()) sys().unlink(std::exchange(temporary.name, {}).c_str());
    }
};

using CommitTask = AbandonableTask<std::vector<Result<void>>>;

std::vector<Result<void>> run_commit(Commit& commit, const CommitTask::Waiter& waiter) {
    auto& staged = commit.staged;
    std::vector<Result<void>> results(staged.size());
    std::vector<int> descriptors;
    for (const auto& temporary : staged)
        descriptors.push_back(temporary.file.get());
    if (auto flushed = flush_all(descriptors); !flushed) {
        std::ranges::fill(results, flushed);
        waiter.unless_abandoned([&] { commit.remove_unplaced(); });
        return results;
    }
    for (std::size_t i = 0; i < staged.size(); ++i) {
        auto& temporary = staged[i];
        bool going_on = waiter.unless_abandoned([&] {
            if (sys().rename(temporary.name.c_str(), temporary.target.c_str()) != 0) {
                results[i] = last_error();
                return;
            }
            temporary.name.clear();
            commit.placed.push_back(temporary.target);
        });
        if (!going_on) break;
        // Closing releases the lock, once the file has its name; it can report a late write
        // error (NFS, a full disk), which fails the file although its flushed content is placed.
        if (auto closed = temporary.file.close(); !closed && results[i]) results[i] = closed;
    }
    waiter.unless_abandoned([&] { commit.remove_unplaced(); });
    return results;
}

} // namespace

struct StagedFiles::State {
    std::vector<Temporary> staged;
    std::uint64_t bytes = 0;
    // Targets renamed into place whose folders are not flushed yet.
    std::vector<std::string> placed;
    BatchCommit<Commit, std::vector<Result<void>>> commit;
    void drop() {
        for (auto& temporary : staged)
            sys().unlink(temporary.name.c_str());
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

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Size, modification time and change time: what a writer of the file changes.
bool unchanged(const struct stat& before, const struct stat& after) {
    return before.st_size == after.st_size && same_time(before.st_mtim, after.st_mtim) &&
           same_time(before.st_ctim, after.st_ctim);
}

// One copy of the source into a new temporary for `to`: the source's status before, for the
// caller to compare with after.
Result<Temporary> copy_once(int source, const struct stat& status, const std::string& to,
                            const CopyBlocks& blocks) {
    auto temporary = make_temporary(to);
    if (!temporary) return unexpected(temporary.error());
    auto size = static_cast<std::uint64_t>(status.st_size);
    auto copied = copy_contents(source, temporary->file.get(), size, blocks);
    // The temporary file was made private to us; the copy takes the source's mode.
    if (copied && sys().fchmod(temporary->file.get(), status.st_mode & 07777) != 0)
        copied = last_error();
    if (!copied) {
        sys().unlink(temporary->name.c_str());
        return unexpected(copied.error());
    }
    return temporary;
}

} // namespace

Result<void> StagedFiles::add_copy(const std::string& from, const std::string& to,
                                   const CopyProgress& progress) {
    if (holds_nul(from)) return no_such_path();
    struct stat before;
    auto source = open_regular_file(from, before);
    if (!source) return unexpected(source.error());
    // A file rewritten while it was copied would leave a mix of its two versions, of the size
    // that later plays trust; it is copied again once, from its start.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0 && ::lseek(source->get(), 0, SEEK_SET) != 0) return last_error();
        auto temporary = copy_once(source->get(), before, to, CopyBlocks(progress));
        if (!temporary) return unexpected(temporary.error());
        struct stat after;
        if (sys().fstat(source->get(), &after) != 0) {
            sys().unlink(temporary->name.c_str());
            return last_error();
        }
        if (unchanged(before, after)) {
            state_->staged.push_back(std::move(*temporary));
            state_->bytes += static_cast<std::uint64_t>(before.st_size);
            return {};
        }
        sys().unlink(temporary->name.c_str());
        before = after;
    }
    return unexpected(changed_while_copied());
}

Result<bool> same_contents(const std::string& first, const std::string& second,
                           const CopyProgress& progress) {
    if (holds_nul(first) || holds_nul(second)) return no_such_path();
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
    if (holds_nul(path)) return no_such_path();
    auto file = open_to_read_through(path);
    if (!file) return unexpected(file.error());
    return read_blocks([&](std::span<char> buffer) { return read_full(file->get(), buffer); },
                       block, progress);
}

Result<void> StagedFiles::add_bytes(const std::string& to, std::string_view bytes) {
    auto temporary = make_temporary(to);
    if (!temporary) return unexpected(temporary.error());
    if (auto written = write_all(temporary->file.get(), bytes); !written) {
        sys().unlink(temporary->name.c_str());
        return written;
    }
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
    auto results = state_->commit.finish(stop);
    if (results) {
        const auto& placed = state_->commit.batch().placed;
        state_->placed.insert(state_->placed.end(), placed.begin(), placed.end());
    }
    return results;
}

std::vector<Result<void>> StagedFiles::commit() {
    start_commit();
    return *finish_commit();
}

std::optional<Result<void>> StagedFiles::flush_folders(const std::stop_token& stop) {
    auto placed = std::exchange(state_->placed, {});
    if (placed.empty()) return Result<void>();
    AbandonableTask<Result<void>> flush(
        [placed = std::move(placed)](const auto&) { return flush_folders_of(placed); });
    return flush.wait(stop, [] {});
}

namespace {

Result<void> commit_one(StagedFiles& batch) {
    auto committed = batch.commit().front();
    if (!committed) return committed;
    return *batch.flush_folders();
}

} // namespace

bool is_refused_for_rights(Error error) {
    return error.code == EACCES || error.code == EPERM;
}

bool is_in_use(Error error) {
    return error.code == ETXTBSY;
}

bool is_declined_elevation(Error) {
    return false;
}

bool has_asked_for_rights() {
    return true;
}

std::string join(std::string_view folder, std::string_view name) {
    return join_posix(folder, name);
}

std::optional<std::string> parent(std::string_view path) {
    return parent_posix(path);
}

bool is_absolute(std::string_view path) {
    return is_absolute_posix(path);
}

std::string folder_text(std::string_view native) {
    return utf8_lossy(native);
}

std::optional<Attributes> attributes(const std::string& path) {
    struct stat st;
    if (holds_nul(path) || sys().stat(path.c_str(), &st) != 0) return std::nullopt;
    return Attributes{
        S_ISDIR(st.st_mode)   ? EntryKind::folder
        : S_ISREG(st.st_mode) ? EntryKind::file
                              : EntryKind::other,
        static_cast<std::uint64_t>(st.st_size),
        EntryId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}};
}

bool is_folder_itself(const std::string& path) {
    struct stat st;
    return !holds_nul(path) && sys().lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_link(const std::string& path) {
    struct stat st;
    return !holds_nul(path) && sys().lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

Result<std::uint64_t> free_space(const std::string& path) {
    if (holds_nul(path)) return no_such_path();
    struct statvfs volume;
    if (::statvfs(path.c_str(), &volume) != 0) return last_error();
    return static_cast<std::uint64_t>(volume.f_bavail) * volume.f_frsize;
}

struct FolderLock::State {
    Descriptor folder;
};

FolderLock::FolderLock(std::unique_ptr<State> state) : state_(std::move(state)) {}
FolderLock::FolderLock(FolderLock&&) noexcept = default;
FolderLock& FolderLock::operator=(FolderLock&&) noexcept = default;
FolderLock::~FolderLock() = default;

// A lock on the folder itself: the kernel drops it with the process, however that ends.
Result<FolderLock> FolderLock::take(const std::string& folder) {
    if (holds_nul(folder)) return no_such_path();
    Descriptor opened(retrying(
        [&] { return sys().open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); }));
    if (opened.get() < 0) return last_error();
    if (retrying([&] { return ::flock(opened.get(), LOCK_EX | LOCK_NB); }) != 0)
        return unexpected(errno == EWOULDBLOCK ? folder_busy() : Error{errno});
    return FolderLock(std::make_unique<State>(State{std::move(opened)}));
}

bool is_read_only_file(const std::string& path) {
    struct stat st;
    if (holds_nul(path) || sys().stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    // access(2) answers EPERM for a write to an immutable file, whoever asks.
    if (!S_ISREG(st.st_mode)) return false;
    return (st.st_mode & 0222) == 0 ||
           (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EPERM);
}

struct FolderListing::State {
    DIR* dir;
    ~State() { ::closedir(dir); }
};

FolderListing::FolderListing(std::unique_ptr<State> state) : state_(std::move(state)) {}
FolderListing::FolderListing(FolderListing&&) noexcept = default;
FolderListing& FolderListing::operator=(FolderListing&&) noexcept = default;
FolderListing::~FolderListing() = default;

Result<std::optional<std::string>> FolderListing::next() {
    for (;;) {
        errno = 0;
        const dirent* entry = sys().readdir(state_->dir);
        if (!entry) {
            if (errno != 0) return last_error();
            return std::optional<std::string>();
        }
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") return std::optional<std::string>(name);
    }
}

Result<FolderListing> list_folder(const std::string& path) {
    if (holds_nul(path)) return no_such_path();
    DIR* dir = sys().opendir(path.c_str());
    if (!dir) return last_error();
    return FolderListing(std::unique_ptr<FolderListing::State>(new FolderListing::State{dir}));
}

Result<void> create_folders(const std::string& path) {
    if (holds_nul(path)) return no_such_path();
    if (is_folder(path)) return {};
    if (auto above = parent(path); above && !is_folder(*above)) {
        if (auto made = create_folders(*above); !made) return made;
    }
    if (sys().mkdir(path.c_str(), 0777) != 0 && !(errno == EEXIST && is_folder(path)))
        return last_error();
    return {};
}

Result<std::string> read_file(const std::string& path, std::size_t limit) {
    if (holds_nul(path)) return no_such_path();
    Descriptor file(retrying([&] { return sys().open(path.c_str(), O_RDONLY | O_CLOEXEC, 0); }));
    if (file.get() < 0) return last_error();
    std::string content;
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = retrying([&] {
            return sys().read(file.get(), buffer, std::min(sizeof buffer, limit - content.size()));
        });
        if (n < 0) return last_error();
        if (n == 0) return content;
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

Result<void> write_file_atomically(const std::string& path, std::string_view bytes) {
    StagedFiles batch;
    if (auto staged = batch.add_bytes(path, bytes); !staged) return staged;
    return commit_one(batch);
}

Result<void> write_new_file(const std::string& path, std::string_view bytes) {
    if (holds_nul(path)) return no_such_path();
    Descriptor file(retrying([&] {
        return sys().open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }));
    if (file.get() < 0) return last_error();
    if (auto written = write_all(file.get(), bytes); !written) return written;
    if (retrying([&] { return sys().fsync(file.get()); }) != 0) return last_error();
    return file.close();
}

Result<void> copy_file_atomically(const std::string& from, const std::string& to) {
    StagedFiles batch;
    if (auto staged = batch.add_copy(from, to); !staged) return staged;
    return commit_one(batch);
}

void sweep_leftovers(const std::string& folder) {
    auto listing = list_folder(folder);
    if (!listing) return;
    for (auto name = listing->next(); name && *name; name = listing->next()) {
        if (!is_temporary_name(**name)) continue;
        const auto path = join(folder, **name);
        Descriptor file(
            sys().open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0));
        struct stat st;
        // A writer holds its lock until the file has its place, so a lock we get is abandoned.
        if (file.get() >= 0 && sys().fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::flock(file.get(), LOCK_EX | LOCK_NB) == 0)
            sys().unlink(path.c_str());
    }
}

Result<PrivateFolder> PrivateFolder::make() {
    auto base = environment("TMPDIR");
    std::string name = (base && base->starts_with('/') ? *base : "/tmp") + "/" +
                       std::string(name_prefix) + "XXXXXX";
    // mkdtemp makes the folder with mode 0700.
    if (!::mkdtemp(name.data())) return last_error();
    return PrivateFolder(std::move(name));
}

bool PrivateFolder::is_private(const std::string& folder) {
    struct stat st;
    return !holds_nul(folder) && sys().lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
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
            sys().unlink(join(path_, **name).c_str());
    }
    ::rmdir(path_.c_str());
}

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> settings_base() {
    if (auto config = environment("XDG_CONFIG_HOME"); config && config->starts_with('/'))
        return config;
    if (auto home = environment("HOME"); home && !home->empty()) return join(*home, ".config");
    return std::nullopt;
}

std::vector<std::string> windows_program_runner() {
    auto runner = environment("VALDORO_WINE");
    return {runner && !runner->empty() ? *runner : "wine"};
}

struct StartedProcess::State {
    pid_t pid;
    std::optional<int> status;
};

StartedProcess::StartedProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}
StartedProcess::StartedProcess(StartedProcess&&) noexcept = default;
StartedProcess& StartedProcess::operator=(StartedProcess&&) noexcept = default;
StartedProcess::~StartedProcess() = default;

std::optional<int> StartedProcess::exit_status() {
    if (state_->status) return state_->status;
    int status = 0;
    if (retrying([&] { return ::waitpid(state_->pid, &status, WNOHANG); }) != state_->pid)
        return std::nullopt;
    if (WIFEXITED(status))
        state_->status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        state_->status = 128 + WTERMSIG(status);
    return state_->status;
}

Result<StartedProcess> spawn_detached(const SpawnOptions& options) {
    if (holds_nul(options.program) || holds_nul(options.working_folder) ||
        std::ranges::any_of(options.args, [](const std::string& arg) { return holds_nul(arg); }))
        return no_such_path();
    // Everything the child needs is prepared before fork: after it, only async-signal-safe calls.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(options.program.c_str()));
    for (const auto& arg : options.args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    // The child reports a failed chdir or exec through this pipe; a successful exec closes it
    // (O_CLOEXEC), so the parent reads end of file.
    int report[2];
    if (posix::pipe_closed_on_exec(report) != 0) return last_error();
    Descriptor read_end(report[0]);
    Descriptor write_end(report[1]);

    // Its own session keeps the game out of our process group and terminal; it stays our child
    // only so that its exit can be seen while we run, and goes to init when we end.
    pid_t game = ::fork();
    if (game < 0) return last_error();
    if (game == 0) {
        ::setsid();
        if (::chdir(options.working_folder.c_str()) == 0) ::execvp(argv[0], argv.data());
        int code = errno;
        [[maybe_unused]] ssize_t n = ::write(write_end.get(), &code, sizeof code);
        ::_exit(127);
    }
    (void)write_end.close();
    int code = 0;
    ssize_t n;
    while ((n = ::read(read_end.get(), &code, sizeof code)) < 0 && errno == EINTR) {
    }
    if (n == static_cast<ssize_t>(sizeof code)) {
        while (::waitpid(game, nullptr, 0) < 0 && errno == EINTR) {
        }
        return unexpected(Error{code});
    }
    return StartedProcess(std::make_unique<StartedProcess::State>(StartedProcess::State{game, {}}));
}

// The update's files (package_files.h).

struct GrowingFile::State {
    int fd = -1;
    std::uint64_t size = 0;
    ~State() {
        if (fd >= 0) ::close(fd);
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
    state->fd = retrying(
        [&] { return ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644); });
    if (state->fd < 0) return last_error();
    struct stat status;
    if (::fstat(state->fd, &status) != 0) return last_error();
    if (!S_ISREG(status.st_mode)) return unexpected(not_a_regular_file());
    if (existing) {
        std::string buffer(1 << 20, '\0');
        for (;;) {
            auto n = retrying([&] { return ::read(state->fd, buffer.data(), buffer.size()); });
            if (n < 0) return last_error();
            if (n == 0) break;
            existing(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
            state->size += static_cast<std::uint64_t>(n);
        }
    } else {
        state->size = static_cast<std::uint64_t>(status.st_size);
    }
    if (::lseek(state->fd, static_cast<off_t>(state->size), SEEK_SET) < 0) return last_error();
    return GrowingFile(std::move(state));
}

std::uint64_t GrowingFile::size() const {
    return state_->size;
}

Result<void> GrowingFile::append(std::string_view bytes) {
    while (!bytes.empty()) {
        auto n = retrying([&] { return ::write(state_->fd, bytes.data(), bytes.size()); });
        if (n < 0) return last_error();
        bytes.remove_prefix(static_cast<std::size_t>(n));
        state_->size += static_cast<std::uint64_t>(n);
    }
    return {};
}

Result<void> GrowingFile::clear() {
    if (::ftruncate(state_->fd, 0) != 0 || ::lseek(state_->fd, 0, SEEK_SET) < 0)
        return last_error();
    state_->size = 0;
    return {};
}

void GrowingFile::start_writeback() {
    posix::start_writeback(state_->fd);
}

Result<void> GrowingFile::close() {
    const int fd = std::exchange(state_->fd, -1);
    if (::close(fd) != 0 && errno != EINTR) return last_error();
    return {};
}

Result<void> hard_link(const std::string& existing, const std::string& link) {
    if (holds_nul(existing) || holds_nul(link)) return no_such_path();
    return ::link(existing.c_str(), link.c_str()) == 0 ? Result<void>() : last_error();
}

Result<void> rename_file(const std::string& from, const std::string& to) {
    if (holds_nul(from) || holds_nul(to)) return no_such_path();
    return ::rename(from.c_str(), to.c_str()) == 0 ? Result<void>() : last_error();
}

Result<void> remove_file(const std::string& path) {
    if (holds_nul(path)) return no_such_path();
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return last_error();
    return {};
}

Result<void> remove_tree(const std::string& path) {
    if (holds_nul(path)) return no_such_path();
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0) return errno == ENOENT ? Result<void>() : last_error();
    if (!S_ISDIR(status.st_mode)) return remove_file(path);
    {
        DIR* folder = ::opendir(path.c_str());
        if (!folder) return last_error();
        std::vector<std::string> names;
        while (dirent* entry = ::readdir(folder)) {
            std::string_view name = entry->d_name;
            if (name != "." && name != "..") names.emplace_back(name);
        }
        ::closedir(folder);
        for (const auto& name : names)
            if (auto removed = remove_tree(join(path, name)); !removed) return removed;
    }
    if (::rmdir(path.c_str()) != 0 && errno != ENOENT) return last_error();
    return {};
}

Result<void> flush_entries(const std::vector<std::string>& paths) {
    std::vector<dev_t> flushed;
    for (const auto& path : paths) {
        if (holds_nul(path)) return no_such_path();
        struct stat status;
        if (::stat(path.c_str(), &status) != 0) return last_error();
        if (std::ranges::find(flushed, status.st_dev) != flushed.end()) continue;
        const int fd = retrying([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
        if (fd < 0) return last_error();
        const int synced = retrying([&] { return sys().syncfs(fd); });
        const int error = errno;
        ::close(fd);
        if (synced != 0) return unexpected(Error{error});
        flushed.push_back(status.st_dev);
    }
    return {};
}

std::optional<std::string> user_data_folder() {
    if (auto data = environment("XDG_DATA_HOME"); data && data->starts_with('/'))
        return join(*data, "valdoro");
    if (auto home = environment("HOME"); home && !home->empty())
        return join(join(join(*home, ".local"), "share"), "valdoro");
    return std::nullopt;
}

} // namespace os
