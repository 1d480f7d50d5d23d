#pragma once
// Client updates from the server team's mirrors, where the profile names an update source, and
// nothing at all where it does not: one check once the page is ready, on a thread of its own, so
// that nothing of the network ever waits on the window; and before each play the check again and
// the update's fetch, on the play's worker, so the play waits no longer than the check's own
// bounds. The page hears each check's outcome as an "update" event, where a play is as a
// "play_stage" event, and the news of the newest verified manifest as a "news" event.

#include "expected/expected.h"
#include "host/shell.h"
#include "service/client_update.h"
#include "service/file_work.h"
#include "service/message.h"
#include "service/profile.h"

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace host {

// {"name":"update","payload":{"state":"available","bytes":…,"files":…,"version":…}},
// {"state":"current"} when the package in use is the newest, or {"state":"unchecked",
// "message":…} when no update could be had (offline, a bad signature, …).
std::string update_event(const Expected<service::UpdateCheck, service::Message>& check);

// {"name":"play_stage","payload":{"stage":"fetch","bytes":…}} while a play fetches its update,
// {"stage":"install"} once the package is copied over the game folder.
std::string fetch_stage_event(std::uint64_t bytes);
std::string install_stage_event();

// {"name":"news","payload":[{"tag":…,"title":…,"link":true|false}, …]}: whether a card leads
// somewhere, never where (the page names the card and the launcher opens its link).
std::string news_event(const std::vector<service::ProfileNews>& news);

class ClientUpdates {
public:
    // `profile` is the build's; the news it shows at start are those of the newest verified
    // manifest on the disk (for a start without network), else the profile's.
    ClientUpdates(Shell& shell, const service::Profile& profile,
                  std::optional<std::string> launcher_folder);
    ClientUpdates(const ClientUpdates&) = delete;
    ClientUpdates& operator=(const ClientUpdates&) = delete;
    ~ClientUpdates();

    // Whether the profile names an update source.
    bool enabled() const { return source_.has_value(); }

    // The profile with the news the page shows, whose links open_link opens. Main thread.
    const service::Profile& shown_profile() const { return shown_; }

    // Main thread: the check after the page is ready; nothing when it has begun already or the
    // profile names no source.
    void check_once();

    // The worker's part of a play before its copy: checks again, and where an update is there
    // fetches it and puts it in place, its progress through `work`. A failed fetch is the
    // play's answer; the plays after it in this run go on with the client there is. A check
    // that fails is a quiet note, and the play goes on.
    Expected<void, service::Message> before_play(const service::FileWork& work);

    // Main thread: the check's thread is gone when this returns (within about 0.1 s).
    void stop();

private:
    // From any thread: the check's outcome to the page, and its news to the page and open_link.
    void tell(const Expected<service::UpdateCheck, service::Message>& check);

    Shell& shell_;
    std::optional<service::UpdateSource> source_;
    std::optional<std::string> launcher_folder_;
    std::vector<service::ProfileNews> profile_news_;
    service::Profile shown_;
    // Set once a fetch failed in this run.
    std::atomic<bool> declined_ = false;
    std::jthread check_;
};

} // namespace host
