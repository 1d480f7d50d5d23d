// Any message on the bridge from the launcher's own page, taken the way both shells take it:
// through the call queue. Never a crash, and every message gets exactly one answer, a JSON text
// that is {"ok": value} or {"err": value}. The world around it is empty (no settings base, no
// package, a dialog that is always cancelled), so nothing is written.
#include "host/call_queue.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

class InertWindow : public host::WindowPort {
public:
    void close() override {}
    void minimize() override {}
    void start_dragging() override {}
    Size inner_size() const override { return {1040, 600}; }
    Position outer_position() const override { return {0, 0}; }
    double scale_factor() const override { return 1.0; }
    std::string title() const override { return "Valdoro"; }
};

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
    InertWindow window;
    const host::CommandContext context{std::nullopt,
                                       [] { return service::FolderChoice(std::nullopt); }};
    host::CallQueue queue([&](std::string_view message, std::string_view sender_uri) {
        return host::answer_bridge_message(message, sender_uri, context, window);
    });
    std::vector<std::string> answers;
    queue.submit(std::string(reinterpret_cast<const char*>(data), size), "valdoro://app/index.html",
                 std::make_unique<RecordingSink>(answers));
    if (answers.size() != 1 || !is_envelope(answers.front())) std::abort();
    return 0;
}
