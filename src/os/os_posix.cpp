#include "os/error_text_rule.h"
#include "os/os.h"
#include "os/path_rules.h"
#include "os/system_calls.h"
#include "os/text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace os {

namespace posix {

SystemCalls& system_calls() {
    static SystemCalls calls{
        .open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
        .mkostemp = [](char* name, int flags) { return ::mkostemp(name, flags); },
        .read = [](int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); },
        .write = [](int fd, const void* buffer, size_t size) { return ::write(fd, buffer, size); },
        .copy_file_range =
            [](int from, int to, size_t size) {
                return ::copy_file_range(from, nullptr, to, nullptr, size, 0);
            },
        .fsync = [](int fd) { return ::fsync(fd); },
        .close = [](int fd) { return ::close(fd); },
        .fchmod = [](int fd, mode_t mode) { return ::fchmod(fd, mode); },
        .fstat = [](int fd, struct stat* status) { return ::fstat(fd, status); },
        .stat = [](const char* path, struct stat* status) { return ::stat(path, status); },
        .lstat = [](const char* path, struct stat* status) { return ::lstat(path, status); },
        .readlink = [](const char* path, char* buffer,
                       size_t size) { return ::readlink(path, buffer, size); },
        .rename = [](const char* from, const char* to) { return ::rename(from, to); },
        .unlink = [](const char* path) { return ::unlink(path); },
        .mkdir = [](const char* path, mode_t mode) { return ::mkdir(path, mode); },
        .opendir = [](const char* path) { return ::opendir(path); },
        .readdir = [](DIR* folder) { return ::readdir(folder); },
    };
    return calls;
}

} // namespace posix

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
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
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

Result<void> copy_with_read_write(int from, int to) {
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = retrying([&] { return sys().read(from, buffer, sizeof buffer); });
        if (n < 0) return last_error();
        if (n == 0) return {};
        if (auto written = write_all(to, {buffer, static_cast<std::size_t>(n)}); !written)
            return written;
    }
}

// copy_file_range lets the kernel copy (or share extents) without the data passing through us;
// file systems and kernels that refuse it get the plain loop.
Result<void> copy_contents(int from, int to, std::uint64_t size) {
    for (std::uint64_t copied = 0; copied < size;) {
        ssize_t n = retrying([&] {
            return sys().copy_file_range(from, to, static_cast<std::size_t>(size - copied));
        });
        if (n > 0) {
            copied += static_cast<std::uint64_t>(n);
            continue;
        }
        if (n == 0) return {}; // the file shrank while we copied it
        if (copied == 0 &&
            (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
            return copy_with_read_write(from, to);
        return last_error();
    }
    return {};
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

// A file nobody may write to is one the player made read-only. Renaming over it would replace it
// all the same (a rename asks only the folder), and root may write anything, so the mode decides.
bool is_read_only(const std::string& path) {
    struct stat status;
    if (sys().stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return false;
    return (status.st_mode & 0222) == 0 ||
           ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
}

// The one way the launcher replaces a file: `fill` writes the new content into a fresh file of a
// unique name beside the target, which is flushed to the disk, closed and renamed over the
// target. The temporary file is locked while it is written, so that a sweep by another launcher
// leaves it alone; if anything fails, it goes again and the target stays as it was.
template <class Fill> Result<void> replace_atomically(const std::string& path, Fill fill) {
    if (holds_nul(path)) return no_such_path();
    auto target = final_target(path);
    if (!target) return unexpected(target.error());
    if (is_read_only(*target)) return unexpected(Error{EACCES});
    std::string temporary = *target + std::string(temporary_mark) + "XXXXXX";
    Descriptor file(retrying([&] { return sys().mkostemp(temporary.data(), O_CLOEXEC); }));
    if (file.get() < 0) return last_error();
    ::flock(file.get(), LOCK_EX | LOCK_NB);
    Result<void> written = fill(file.get());
    if (written && retrying([&] { return sys().fsync(file.get()); }) != 0) written = last_error();
    if (written) written = file.close();
    if (written && sys().rename(temporary.c_str(), target->c_str()) != 0) written = last_error();
    if (!written) sys().unlink(temporary.c_str());
    return written;
}

} // namespace

std::string error_text(Error error) {
    char buffer[256];
    // The GNU strerror_r returns its text, which need not be in the buffer.
    return render_error_text(utf8_lossy(::strerror_r(error.code, buffer, sizeof buffer)),
                             error.code);
}

std::string join(std::string_view folder, std::string_view name) {
    return join_posix(folder, name);
}

std::optional<std::string> parent(std::string_view path) {
    return parent_posix(path);
}

std::string folder_text(std::string_view native) {
    return utf8_lossy(native);
}

std::optional<Attributes> attributes(const std::string& path) {
    struct stat st;
    if (holds_nul(path) || sys().stat(path.c_str(), &st) != 0) return std::nullopt;
    return Attributes{
        S_ISDIR(st.st_mode) ? EntryKind::folder : EntryKind::file,
        static_cast<std::uint64_t>(st.st_size),
        EntryId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}};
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
    return replace_atomically(path, [&](int file) { return write_all(file, bytes); });
}

Result<void> copy_file_atomically(const std::string& from, const std::string& to) {
    if (holds_nul(from)) return no_such_path();
    Descriptor source(retrying([&] { return sys().open(from.c_str(), O_RDONLY | O_CLOEXEC, 0); }));
    if (source.get() < 0) return last_error();
    struct stat st;
    if (sys().fstat(source.get(), &st) != 0) return last_error();
    if (S_ISDIR(st.st_mode)) return unexpected(Error{EISDIR});
    return replace_atomically(to, [&](int file) -> Result<void> {
        auto copied = copy_contents(source.get(), file, static_cast<std::uint64_t>(st.st_size));
        // The temporary file was made private to us; the copy takes the source's mode.
        if (copied && sys().fchmod(file, st.st_mode & 07777) != 0) return last_error();
        return copied;
    });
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

Result<std::string> executable_path() {
    std::string path(PATH_MAX, '\0');
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) return last_error();
        if (static_cast<std::size_t>(n) < path.size()) {
            path.resize(static_cast<std::size_t>(n));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::vector<std::string> windows_program_runner() {
    auto runner = environment("VALDORO_WINE");
    return {runner && !runner->empty() ? *runner : "wine"};
}

Result<void> spawn_detached(const SpawnOptions& options) {
    if (holds_nul(options.program) || holds_nul(options.working_folder) ||
        std::ranges::any_of(options.args, [](const std::string& arg) { return holds_nul(arg); }))
        return no_such_path();
    // Everything the child needs is prepared before fork: after it, only async-signal-safe calls.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(options.program.c_str()));
    for (const auto& arg : options.args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    // The grandchild reports a failed chdir or exec through this pipe; a successful exec closes
    // it (O_CLOEXEC), so the parent reads end of file.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return last_error();
    Descriptor read_end(report[0]);
    Descriptor write_end(report[1]);

    // Forking twice hands the game to init: it is never our zombie, and its own session keeps it
    // out of our process group and terminal.
    pid_t middle = ::fork();
    if (middle < 0) return last_error();
    if (middle == 0) {
        ::setsid();
        pid_t game = ::fork();
        if (game == 0) {
            if (::chdir(options.working_folder.c_str()) == 0) ::execvp(argv[0], argv.data());
            int code = errno;
            [[maybe_unused]] ssize_t n = ::write(write_end.get(), &code, sizeof code);
            ::_exit(127);
        }
        if (game < 0) {
            int code = errno;
            [[maybe_unused]] ssize_t n = ::write(write_end.get(), &code, sizeof code);
        }
        ::_exit(0);
    }
    (void)write_end.close();
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    int code = 0;
    ssize_t n;
    while ((n = ::read(read_end.get(), &code, sizeof code)) < 0 && errno == EINTR) {
    }
    if (n == static_cast<ssize_t>(sizeof code)) return unexpected(Error{code});
    return {};
}

} // namespace os
