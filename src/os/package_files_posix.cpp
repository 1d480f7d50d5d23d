#include "os/package_files.h"
#include "os/path_rules.h"
#include "os/system_calls.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace os {
namespace {

Unexpected<Error> last_error() {
    return {Error{errno}};
}

Unexpected<Error> no_such_path() {
    return {Error{EINVAL}};
}

template <class Call> auto retrying(Call call) {
    for (;;) {
        auto result = call();
        if (result >= 0 || errno != EINTR) return result;
    }
}

Result<void> done_unless(int result) {
    return result == 0 ? Result<void>() : last_error();
}

} // namespace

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

Result<void> GrowingFile::close() {
    const int fd = std::exchange(state_->fd, -1);
    if (::close(fd) != 0 && errno != EINTR) return last_error();
    return {};
}

Result<void> hard_link(const std::string& existing, const std::string& link) {
    if (holds_nul(existing) || holds_nul(link)) return no_such_path();
    return done_unless(::link(existing.c_str(), link.c_str()));
}

Result<void> rename_file(const std::string& from, const std::string& to) {
    if (holds_nul(from) || holds_nul(to)) return no_such_path();
    return done_unless(::rename(from.c_str(), to.c_str()));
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
        const int synced = retrying([&] { return posix::system_calls().syncfs(fd); });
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
