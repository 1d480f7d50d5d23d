#pragma once
// What the unit tests share: a fresh temporary folder per test, environment overrides that are
// undone afterwards, and a stand-in game that records how it was started.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace test {

// The std::filesystem path for a native path string (bytes on POSIX, WTF-8 on Windows).
std::filesystem::path fs_path(const std::string& native);

// The native path string for a std::filesystem path: the inverse of fs_path.
std::string native_path(const std::filesystem::path& path);

// Sets (or with nothing, removes) a variable of this process, where the service will read it.
void set_environment(const char* name, const std::optional<std::string>& value);

// Sets a variable for the lifetime of the object, then restores what was there.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::optional<std::string>& value);
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment();

private:
    const char* name_;
    std::optional<std::string> old_;
};

// `relative`, a name with "/" between its components, below `folder` by the platform's own rule.
std::string join_relative(const std::string& folder, const std::string& relative);

// A fresh folder, removed with everything in it when the object goes. Relative names use "/"
// between components and are joined with the platform's own rule.
class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const std::string& root() const { return root_; }
    std::string path(const std::string& relative) const;
    void make_folder(const std::string& relative) const;
    // Creates missing folders above the file.
    void write(const std::string& relative, const std::string& content) const;
    std::string read(const std::string& relative) const;
    bool exists(const std::string& relative) const;
    // Every file and folder below the root as "relative/path" (folders end in "/"), sorted.
    std::vector<std::string> tree() const;

private:
    std::string root_;
};

// Points the settings base of the running platform at `folder`, or removes it, for the lifetime
// of the object; then restores every variable it changed.
class SettingsBase {
public:
    explicit SettingsBase(const std::optional<std::string>& folder);

private:
    std::vector<std::unique_ptr<ScopedEnvironment>> overrides_;
};

// How the stand-in game was started.
struct LaunchRecord {
    std::string working_folder;
    // The program as it was asked to start, then its arguments.
    std::vector<std::string> command;
};

// Makes `game_folder` hold a samp.exe that the launcher can really start and that writes a
// LaunchRecord to `record_file` (on POSIX through a stand-in Wine runner on VALDORO_WINE).
void install_game_stub(const std::string& game_folder, const std::string& record_file);

// Waits for the stand-in game's record; nothing if it did not come in time.
std::optional<LaunchRecord>
wait_for_launch(const std::string& record_file,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace test
