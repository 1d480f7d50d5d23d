// Any message on the bridge from the launcher's own page, taken the way both shells take it:
// through the launcher's core and its call queue. Never a crash, and every message gets exactly
// one answer, a JSON text that is {"ok": value} or {"err": value}, led by the call's page token
// when the message carries one as a string ({"page": token, "ok": value}). The world around it is
// empty (no settings base, no package, a dialog that is always cancelled), so nothing is written.
#include "host/session.h"
#include "support/recording_shell.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

class RecordingSink : public host::ReplySink {
public:
    explicit RecordingSink(std::vector<std::string>& answers) : answers_(answers) {}
    void send(const std::string& envelope_json) override { answers_.push_back(envelope_json); }

private:
    std::vector<std::string>& answers_;
};

// The page token the answer must echo: the message's "page" member when it is a string.
std::optional<std::string> expected_page(std::string_view message) {
    auto call = nlohmann::json::parse(message, nullptr, false);
    if (!call.is_object()) return std::nullopt;
    auto page = call.find("page");
    if (page == call.end() || !page->is_string() || page->get<std::string>().empty())
        return std::nullopt;
    return page->get<std::string>();
}

bool is_envelope(const std::string& text, const std::optional<std::string>& page) {
    auto answer = nlohmann::json::parse(text, nullptr, false);
    if (answer.is_discarded() || !answer.is_object()) return false;
    if (page) {
        auto echoed = answer.find("page");
        if (echoed == answer.end() || *echoed != *page) return false;
        answer.erase("page");
    }
    return answer.size() == 1 && (answer.contains("ok") || answer.contains("err"));
}

bool empty_world = [] {
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    ::setenv("VALDORO_WINE", "/bin/false", 1);
    return true;
}();

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    test::RecordingShell shell;
    std::vector<std::string> answers;
    std::string message(reinterpret_cast<const char*>(data), size);
    auto page = expected_page(message);
    {
        host::Session session(shell, host::Automation::on);
        session.receive(std::move(message), "valdoro://app/index.html",
                        std::make_unique<RecordingSink>(answers));
        // Work handed to the worker (a deploy into a folder that is no game) ends at once.
        shell.run_until([&] { return !answers.empty(); });
    }
    if (answers.size() != 1 || !is_envelope(answers.front(), page)) std::abort();
    return 0;
}
