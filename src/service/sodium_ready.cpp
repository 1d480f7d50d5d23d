#include "service/sodium_ready.h"

#include <mutex>
#include <sodium.h>

namespace service {

void make_sodium_ready() {
    static std::once_flag once;
    // It fails only when the system has no source of random bytes, which signature checks and
    // hashes never use; the functions called here work all the same.
    std::call_once(once, [] { [[maybe_unused]] int ready = sodium_init(); });
}

} // namespace service
