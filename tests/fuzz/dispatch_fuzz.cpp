// Any message on the bridge from the launcher's own page, taken the way both shells take it:
// through the launcher's core and its call queue. Never a crash, and every message gets exactly
// one answer, a JSON text that is {"ok": value} or {"err": value}. The world around it is empty
// (no settings base, no package, a dialog that is always cancelled), so nothing is written.
#include "host/launcher.h"
#include "support/recording_shell.h"

#include <cstdint>
#include <cstdlib>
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

bool is_envelope(const std::string& text) {
    auto answer = nlohmann::json::parse(text, nullptr, false);
    return !answer.is_discarded() && answer.is_object() && answer.size() == 1 &&
           (answer.contains("ok") || answer.contains("err"));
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
    {
        host::Launcher launcher(shell, host::Automation::on);
        launcher.receive(std::string(reinterpret_cast<const char*>(data), size),
                         "valdoro://app/index.html", std::make_unique<RecordingSink>(answers));
        // Work handed to the worker (a deploy into a folder that is no game) ends at once.
        shell.run_until([&] { return !answers.empty(); });
    }
    if (answers.size() != 1 || !is_envelope(answers.front())) std::abort();
    return 0;
}
