#pragma once
// Swaps one system call of the POSIX back end for a test's own, for the object's lifetime.

#include "os/system_calls.h"

#include <functional>
#include <memory>
#include <utility>

namespace test {

template <class Signature> class SystemCallOverride {
public:
    using Entry = std::function<Signature> os::posix::SystemCalls::*;

    // `replacement` gets the real call as its first argument, so it can fail only some calls
    // and pass the rest through.
    template <class Replacement>
    SystemCallOverride(Entry entry, Replacement replacement)
        : entry_(entry), real_(os::posix::system_calls().*entry) {
        os::posix::system_calls().*
            entry_ = [this, replacement](auto... args) { return replacement(real_, args...); };
    }
    SystemCallOverride(const SystemCallOverride&) = delete;
    SystemCallOverride& operator=(const SystemCallOverride&) = delete;
    ~SystemCallOverride() { os::posix::system_calls().*entry_ = std::move(real_); }

private:
    Entry entry_;
    std::function<Signature> real_;
};

template <class Signature, class Replacement>
SystemCallOverride(std::function<Signature> os::posix::SystemCalls::*, Replacement)
    -> SystemCallOverride<Signature>;

// The same, owned by a pointer, for tables of faults that differ in the calls they replace.
template <class Signature, class Replacement>
std::shared_ptr<void> override_system_call(std::function<Signature> os::posix::SystemCalls::*entry,
                                           Replacement replacement) {
    return std::make_shared<SystemCallOverride<Signature>>(entry, std::move(replacement));
}

} // namespace test
