#include "host/launcher.h"

#include "host/call_router.h"
#include "service/package.h"

#include <algorithm>
#include <cstdio>

namespace host {

void report(std::string_view what) {
    std::string line = "valdoro: " + std::string(what);
    std::ranges::replace_if(
        line, [](char c) { return c == '\n' || c == '\r'; }, ' ');
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

Automation read_arguments(std::span<const std::string> arguments) {
    auto automation = Automation::off;
    std::string ignored;
    for (const auto& argument : arguments) {
        if (argument == "--automation") {
            automation = Automation::on;
        } else {
            ignored += ignored.empty() ? "" : " ";
            ignored += argument;
        }
    }
    if (!ignored.empty()) report("ignoring unknown arguments: " + ignored);
    return automation;
}

Launcher::Launcher(Shell& shell, Automation automation)
    : shell_(shell), automation_(automation),
      queue_(
          [&shell](std::string_view message, std::string_view sender_uri) {
              CommandContext context{service::running_launcher_folder(),
                                     [&shell] { return shell.choose_folder(); }};
              return answer_bridge_message(message, sender_uri, context, shell.window());
          },
          [](std::string_view message) {
              auto call = read_bridge_message(message);
              return call && is_window_operation(call->name);
          },
          shell) {}

void Launcher::receive(std::string message, std::string sender_uri,
                       std::unique_ptr<ReplySink> sink) {
    queue_.submit(std::move(message), std::move(sender_uri), std::move(sink));
}

void Launcher::fail(std::string_view what, const std::string& player_text) {
    if (status_ != exit_closed) return;
    status_ = exit_start_failure;
    report(what);
    if (automation_ == Automation::off) shell_.show_start_failure(player_text);
    shell_.quit();
}

void Launcher::shut_down() {
    queue_.shut_down();
}

int run_launcher(Shell& shell, std::span<const std::string> arguments) {
    Launcher launcher(shell, read_arguments(arguments));
    shell.run(launcher);
    launcher.shut_down();
    return launcher.status();
}

} // namespace host
