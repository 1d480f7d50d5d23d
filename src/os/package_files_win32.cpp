#include "os/package_files.h"
#include "os/path_rules.h"
#include "os/text.h"

#include <utility>
#include <windows.h>

namespace os {
namespace {

Unexpected<Error> last_error() {
    return {Error{static_cast<int>(::GetLastError())}};
}

Unexpected<Error> no_such_path() {
    return {Error{ERROR_INVALID_NAME}};
}

std::wstring wide(std::string_view native) {
    auto text = utf16_from_wtf8(native);
    return {text.begin(), text.end()};
}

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

Result<void> GrowingFile::close() {
    HANDLE file = std::exchange(state_->file, INVALID_HANDLE_VALUE);
    if (!::CloseHandle(file)) return last_error();
    return {};
}

Result<void> hard_link(const std::string& existing, const std::string& link) {
    if (holds_nul(existing) || holds_nul(link)) return no_such_path();
    if (!::CreateHardLinkW(wide(link).c_str(), wide(existing).c_str(), nullptr)) return last_error();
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
        // Folders open only with backup semantics; a flush needs write access either way.
        HANDLE entry = ::CreateFileW(wide(path).c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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
