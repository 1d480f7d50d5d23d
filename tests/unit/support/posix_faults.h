#pragma once
// Real faults on a POSIX machine, for tests that run as root: a small disk that fills up, files
// the kernel refuses to change, and work done as a user without root's rights.

#include "expected/expected.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace test {

// A tmpfs of the given size mounted on an existing folder for the object's lifetime.
class SmallDisk {
public:
    SmallDisk(const std::string& folder, std::size_t bytes);
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    ~SmallDisk();
    bool mounted() const { return mounted_; }
    // Writes a file that takes every byte left.
    void fill(const std::string& filler) const;

private:
    std::string folder_;
    bool mounted_;
};

// Sets or clears the immutable flag (chattr +i): not even root may change, rename or delete the
// entry, or add entries to a folder so marked. False when the file system has no such flag.
bool set_immutable(const std::string& path, bool immutable);

// What `work` answers when done by an unprivileged user: by this process when it is not root,
// else by a child that has become the user nobody first. Nothing when that child could not
// become nobody or gave no answer within the time.
using WorkResult = Expected<void, std::string>;
std::optional<WorkResult>
as_unprivileged_user(const std::function<WorkResult()>& work,
                     std::chrono::milliseconds limit = std::chrono::seconds(20));

} // namespace test
