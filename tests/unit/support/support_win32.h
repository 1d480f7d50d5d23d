#pragma once
// What only the Windows tests need. They run under Wine, whose CreateSymbolicLinkW makes
// nothing and whose DefineDosDeviceW maps no drive, so links and drives are made on the Unix
// host, where Wine follows them.

#include <string>

namespace test {

// Makes `link` a symbolic link to `target`, written as the host reads it: names separated by
// "/", relative to the link's folder. The test fails if the link does not appear in time.
void make_link(const std::string& target, const std::string& link);

// Maps a free drive letter to an existing folder until the object goes, so that the folder can
// be reached as a drive root.
class MappedDrive {
public:
    explicit MappedDrive(const std::string& folder);
    MappedDrive(const MappedDrive&) = delete;
    MappedDrive& operator=(const MappedDrive&) = delete;
    ~MappedDrive();
    // The drive's root, such as "Q:\\".
    std::string root() const { return std::string(1, letter_) + ":\\"; }

private:
    char letter_;
};

} // namespace test
