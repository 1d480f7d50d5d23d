#include "os/error_text_rule.h"
#include "os/os.h"
#include "os/path_rules.h"
#include "os/text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace os {
namespace {

Unexpected<Error> last_error() {
    return {Error{errno}};
}

// Closes the descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closing can report a late write error (NFS, a full disk), so callers that wrote check it.
    Result<void> close() {
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) return last_error();
        return {};
    }

private:
    int fd_;
};

Result<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Result<void> copy_with_read_write(int from, int to) {
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        if (n == 0) return {};
        if (auto written = write_all(to, {buffer, static_cast<std::size_t>(n)}); !written)
            return written;
    }
}

// copy_file_range lets the kernel copy (or share extents) without the data passing through us;
// file systems and kernels that refuse it get the plain loop.
Result<void> copy_contents(int from, int to, std::uint64_t size) {
    for (std::uint64_t copied = 0; copied < size;) {
        ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, size - copied, 0);
        if (n > 0) {
            copied += static_cast<std::uint64_t>(n);
            continue;
        }
        if (n == 0) return {}; // the file shrank while we copied it
        if (errno == EINTR) continue;
        if (copied == 0 &&
            (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
            return copy_with_read_write(from, to);
        return last_error();
    }
    return {};
}

// The process's file mode creation mask, read once: reading it means setting it, so it is done
// before anything else could be creating files.
mode_t creation_mask() {
    static const mode_t mask = [] {
        mode_t mask = ::umask(022);
        ::umask(mask);
        return mask;
    }();
    return mask;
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
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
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
        const dirent* entry = ::readdir(state_->dir);
        if (!entry) {
            if (errno != 0) return last_error();
            return std::optional<std::string>();
        }
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") return std::optional<std::string>(name);
    }
}

Result<FolderListing> list_folder(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return last_error();
    return FolderListing(std::unique_ptr<FolderListing::State>(new FolderListing::State{dir}));
}

Result<void> create_folders(const std::string& path) {
    if (is_folder(path)) return {};
    if (auto above = parent(path); above && !is_folder(*above)) {
        if (auto made = create_folders(*above); !made) return made;
    }
    if (::mkdir(path.c_str(), 0777) != 0 && !(errno == EEXIST && is_folder(path)))
        return last_error();
    return {};
}

Result<void> copy_file(const std::string& from, const std::string& to) {
    Descriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0) return last_error();
    struct stat st;
    if (::fstat(source.get(), &st) != 0) return last_error();
    if (S_ISDIR(st.st_mode)) return unexpected(Error{EISDIR});
    const mode_t mode = st.st_mode & 07777;
    // Created anew, so it takes the source's mode (cut by the creation mask) and never keeps a
    // leftover's; whatever is in the way, read-only or not, goes first.
    auto create = [&] { return ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode); };
    Descriptor target(create());
    if (target.get() < 0 && errno == EEXIST && ::unlink(to.c_str()) == 0)
        target = Descriptor(create());
    if (target.get() < 0) return last_error();
    if (auto copied =
            copy_contents(source.get(), target.get(), static_cast<std::uint64_t>(st.st_size));
        !copied)
        return copied;
    if ((mode & creation_mask()) != 0 && ::fchmod(target.get(), mode) != 0) return last_error();
    return target.close();
}

Result<void> replace_file(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
    return {};
}

void remove_file(const std::string& path) {
    ::unlink(path.c_str());
}

Result<std::string> read_file(const std::string& path, std::size_t limit) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return last_error();
    std::string content;
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(file.get(), buffer, std::min(sizeof buffer, limit - content.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        if (n == 0) return content;
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

Result<void> write_file_atomically(const std::string& path, std::string_view bytes) {
    // A unique name, so two launchers saving at once never write into each other's file.
    std::string temporary = path + ".XXXXXX";
    Descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.get() < 0) return last_error();
    Result<void> written = write_all(file.get(), bytes);
    if (written && ::fsync(file.get()) != 0) written = last_error();
    if (written) written = file.close();
    if (written) written = replace_file(temporary, path);
    if (!written) remove_file(temporary);
    return written;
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
