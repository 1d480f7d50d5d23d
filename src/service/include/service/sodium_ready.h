#pragma once
// libsodium wants sodium_init() once before any of its functions; whoever uses it calls this
// first.

namespace service {

void make_sodium_ready();

} // namespace service
