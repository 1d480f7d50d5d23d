// What the Wine that starts the game can do, seen from its installation: the client is a 32-bit
// Windows program, and a Wine without its 32-bit half starts nothing and still ends with status 0.
#include "os/os.h"

#include <cstdlib>
#include <memory>
#include <string_view>
#include <sys/stat.h>

namespace os {
namespace {

bool is_regular_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Where execvp finds the program: the name itself when it holds a slash, else the first folder
// of PATH that has a file of that name.
std::optional<std::string> find_program(const std::string& name) {
    if (name.empty()) return std::nullopt;
    if (name.find('/') != std::string::npos)
        return is_regular_file(name) ? std::optional(name) : std::nullopt;
    const char* search = std::getenv("PATH");
    std::string_view folders = search ? search : "/bin:/usr/bin";
    for (;;) {
        const auto end = folders.find(':');
        const auto folder = folders.substr(0, end);
        // An empty entry is the current folder.
        auto candidate = join(folder.empty() ? "." : folder, name);
        if (is_regular_file(candidate)) return candidate;
        if (end == std::string_view::npos) return std::nullopt;
        folders.remove_prefix(end + 1);
    }
}

std::optional<std::string> resolved(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) return std::nullopt;
    return std::string(real.get());
}

// The folders where an installation of Wine keeps its Windows libraries, one folder per
// architecture (i386-windows, x86_64-windows): under the installation's lib, lib32 or lib64, or
// a multiarch folder of lib (Debian's lib/x86_64-linux-gnu and lib/i386-linux-gnu).
std::vector<std::string> wine_library_folders(const std::string& prefix) {
    std::vector<std::string> folders;
    for (const char* lib : {"lib", "lib32", "lib64"})
        folders.push_back(join(join(prefix, lib), "wine"));
    if (auto listing = list_folder(join(prefix, "lib"))) {
        for (auto name = listing->next(); name && *name; name = listing->next()) {
            if ((*name)->ends_with("-linux-gnu"))
                folders.push_back(join(join(join(prefix, "lib"), **name), "wine"));
        }
    }
    return folders;
}

bool has_ntdll(const std::vector<std::string>& folders, const char* architecture) {
    for (const auto& folder : folders) {
        if (is_regular_file(join(join(folder, architecture), "ntdll.dll"))) return true;
    }
    return false;
}

} // namespace

RunnerReadiness windows_program_runner_readiness(const std::vector<std::string>& runner) {
    if (runner.empty()) return RunnerReadiness::ready;
    auto program = find_program(runner.front());
    if (!program) return RunnerReadiness::missing;
    // The launcher script (bin/wine) is usually a link to the installation's own one.
    auto real = resolved(*program);
    auto bin = real ? parent(*real) : std::nullopt;
    auto prefix = bin ? parent(*bin) : std::nullopt;
    if (!prefix) return RunnerReadiness::ready;
    const auto folders = wine_library_folders(*prefix);
    // Only a Wine that plainly has its 64-bit half and not its 32-bit one is judged unable; an
    // installation laid out some other way is left to try.
    if (!has_ntdll(folders, "i386-windows") && has_ntdll(folders, "x86_64-windows"))
        return RunnerReadiness::no_32_bit;
    return RunnerReadiness::ready;
}

} // namespace os
