#pragma once
// The system calls of the POSIX back end (os_posix.cpp), which makes them only through this
// table, so that a test can make one of them fail, be interrupted or write short, and see what the
// launcher does with that on any machine, without root, a full disk or a flaky one. The system's
// own file (os_linux.cpp) fills the table.

#include <dirent.h>
#include <functional>
#include <sys/stat.h>
#include <sys/types.h>

namespace os::posix {

struct SystemCalls {
    std::function<int(const char* path, int flags, mode_t mode)> open;
    std::function<int(char* name_template, int flags)> mkostemp;
    std::function<ssize_t(int fd, void* buffer, size_t size)> read;
    std::function<ssize_t(int fd, const void* buffer, size_t size)> write;
    // Without offsets: from the current position of both files.
    std::function<ssize_t(int from, int to, size_t size)> copy_file_range;
    std::function<int(int fd)> fsync;
    // Every file system's dirty data and metadata of the file system that holds `fd`.
    std::function<int(int fd)> syncfs;
    std::function<int(int fd)> close;
    std::function<int(int fd, mode_t mode)> fchmod;
    std::function<int(int fd, struct stat* status)> fstat;
    std::function<int(const char* path, struct stat* status)> stat;
    std::function<int(const char* path, struct stat* status)> lstat;
    std::function<ssize_t(const char* path, char* buffer, size_t size)> readlink;
    std::function<int(const char* from, const char* to)> rename;
    std::function<int(const char* path)> unlink;
    std::function<int(const char* path, mode_t mode)> mkdir;
    std::function<DIR*(const char* path)> opendir;
    std::function<dirent*(DIR* folder)> readdir;
};

// The table in force. A test swaps one entry and puts the old one back afterwards.
SystemCalls& system_calls();

// Calls each system makes its own way (os_linux.cpp). Read from start to end: the kernel may
// read further ahead and drop what was read sooner; only a hint.
void read_ahead_sequentially(int fd);
// Starts writing the file's dirty pages to the disk without waiting for them, so that a flush
// later has less left to wait for; only a hint.
void start_writeback(int fd);
// pipe(2) with both ends closed on exec, made in one step, so that no other thread's exec can
// inherit them in between.
int pipe_closed_on_exec(int ends[2]);

} // namespace os::posix
