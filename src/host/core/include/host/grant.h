#pragma once
// The access check for the page's calls to the host's own operations (its window, the folder
// dialog). The launcher's commands stand outside it.

#include <span>
#include <string_view>

namespace host {

// Where a call comes from: the window that carries the page, and the address of the page.
struct Caller {
    std::string_view window;
    std::string_view uri;
};

// One window, pages of one origin, and the operations they may use.
struct Grant {
    std::string_view window;
    std::string_view origin;
    std::span<const std::string_view> operations;
};

bool grant_allows(const Grant& grant, const Caller& caller, std::string_view operation);

} // namespace host
