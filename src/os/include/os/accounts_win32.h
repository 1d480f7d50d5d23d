#pragma once
// Who the program runs as, against who is signed in at the desktop it shows its windows on. A
// program started with "Run as administrator" through another account's credentials, or under
// Windows 11's Administrator Protection (whose elevated programs run as an account of their own),
// runs as someone else than the player at the desktop.

#include <string>

namespace os::win32 {

// An account as the system names it, as text: its domain (or computer) and its name; empty where
// the system does not say.
struct Account {
    std::string domain;
    std::string user;
};

struct RunningAccounts {
    // The program runs with an elevated token (administrator rights it was started with).
    bool elevated = false;
    // This process's token's user, and who is signed in at this process's session.
    Account process;
    Account desktop;
};

// What the system says.
RunningAccounts running_accounts();

// Whether the program runs elevated as another account than the desktop's. Names compare as
// Windows compares them, without regard to case; a domain only one side names tells nothing, and
// an account the system does not name is nobody else: nothing is refused on a guess.
bool is_elevated_as_another_account(const RunningAccounts& accounts);

// "DOMAIN\user", or the name alone where there is no domain.
std::string account_text(const Account& account);

} // namespace os::win32
