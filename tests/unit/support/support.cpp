#include "support/support.h"

#include "os/os.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace test {

ScopedEnvironment::ScopedEnvironment(const char* name, const std::optional<std::string>& value)
    : name_(name), old_(os::environment(name)) {
    set_environment(name, value);
}

ScopedEnvironment::~ScopedEnvironment() {
    set_environment(name_, old_);
}

TempFolder::TempFolder() {
    std::random_device random;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        auto candidate = base / ("valdoro-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate)) {
            root_ = native_path(candidate);
            return;
        }
    }
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(fs_path(root_), ignored);
}

std::string join_relative(const std::string& folder, const std::string& relative) {
    std::string joined = folder;
    std::istringstream parts(relative);
    for (std::string part; std::getline(parts, part, '/');)
        if (!part.empty()) joined = os::join(joined, part);
    return joined;
}

std::string TempFolder::path(const std::string& relative) const {
    return join_relative(root_, relative);
}

void TempFolder::make_folder(const std::string& relative) const {
    std::filesystem::create_directories(fs_path(path(relative)));
}

void TempFolder::write(const std::string& relative, const std::string& content) const {
    auto file = fs_path(path(relative));
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
}

std::string TempFolder::read(const std::string& relative) const {
    std::ifstream file(fs_path(path(relative)), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

bool TempFolder::exists(const std::string& relative) const {
    std::error_code ignored;
    return std::filesystem::exists(
        std::filesystem::symlink_status(fs_path(path(relative)), ignored));
}

std::vector<std::string> TempFolder::tree() const {
    std::vector<std::string> entries;
    auto base = fs_path(root_);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(base)) {
        std::string name;
        for (const auto& part : entry.path().lexically_relative(base)) {
            if (!name.empty()) name += '/';
            name += native_path(part);
        }
        entries.push_back(entry.is_directory() && !entry.is_symlink() ? name + "/" : name);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::optional<LaunchRecord> wait_for_launch(const std::string& record_file,
                                            std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // The stand-in writes its record under another name and renames it, so once the file is
    // there it is complete. On Windows it may not open at first: for a moment after the rename,
    // the stand-in still holds it through the handle it renamed it with.
    std::ifstream file;
    for (;;) {
        if (std::filesystem::exists(fs_path(record_file))) {
            file.open(fs_path(record_file), std::ios::binary);
            if (file.is_open()) break;
        }
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    LaunchRecord record;
    std::getline(file, record.working_folder, '\0');
    for (std::string field; std::getline(file, field, '\0');)
        record.command.push_back(field);
    return record;
}

} // namespace test
