#pragma once
// Real faults on a POSIX machine, for tests that run as root: a small disk that fills up, and
// files the kernel refuses to change.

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

} // namespace test
