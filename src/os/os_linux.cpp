// What the POSIX back end (os_posix.cpp) needs that POSIX leaves to each system, as Linux has
// it: the system-call table with the kernel's own copy and file-system flush, the running
// program's path, the error text of the GNU C library, read-ahead and a pipe closed on exec.
#include "os/error_text_rule.h"
#include "os/os.h"
#include "os/system_calls.h"
#include "os/text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
        .syncfs = [](int fd) { return ::syncfs(fd); },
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

void read_ahead_sequentially(int fd) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

void start_writeback(int fd) {
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

int pipe_closed_on_exec(int ends[2]) {
    return ::pipe2(ends, O_CLOEXEC);
}

} // namespace posix

std::string error_text(Error error) {
    if (auto own = own_error_text(error.code)) return *own;
    char buffer[256];
    // The GNU strerror_r returns its text, which need not be in the buffer.
    return render_error_text(utf8_lossy(::strerror_r(error.code, buffer, sizeof buffer)),
                             error.code);
}

Result<std::string> executable_path() {
    std::string path(PATH_MAX, '\0');
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) return unexpected(Error{errno});
        if (static_cast<std::size_t>(n) < path.size()) {
            path.resize(static_cast<std::size_t>(n));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

} // namespace os
