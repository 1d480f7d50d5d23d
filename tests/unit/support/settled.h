#pragma once
// A command's answer as the page would get it: work meant for the worker is done right here.

#include "host/command_table.h"

#include <variant>

namespace test {

inline host::Reply settled(host::Answer answer) {
    if (auto* work = std::get_if<host::Job>(&answer)) return (*work)(service::FileWork{});
    return std::get<host::Reply>(std::move(answer));
}

} // namespace test
