#include "host/session.h"

#include "host/app_origin.h"
#include "host/call_router.h"
#include "host/page_facts.h"
#include "host/startup_data.h"
#include "service/elevated_deploy.h"
#include "service/package.h"
#include "service/profile.h"

#include <algorithm>
#include <cstdio>

namespace host {

void report_to_stderr(std::string_view what) {
    std::string line = "valdoro: " + std::string(what);
    std::ranges::replace_if(
        line, [](char c) { return c == '\n' || c == '\r'; }, ' ');
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

std::vector<std::string> elevated_deploy_arguments(const std::string& game_folder,
                                                   const std::string& result_file) {
    return {std::string(elevated_deploy_flag), game_folder, result_file};
}

StartRequest read_arguments(std::span<const std::string> arguments) {
    auto flags = std::ranges::count_if(arguments, [](const std::string& argument) {
        return argument.starts_with(elevated_deploy_flag);
    });
    if (flags > 0) {
        if (flags == 1 && arguments.size() == 3 && arguments[0] == elevated_deploy_flag &&
            !arguments[1].empty() && !arguments[2].empty())
            return ElevatedDeploy{arguments[1], arguments[2]};
        report_to_stderr("refusing the arguments: the elevated work takes exactly " +
                         std::string(elevated_deploy_flag) + " GAME_FOLDER RESULT_FILE");
        return RefusedArguments{};
    }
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
    if (!ignored.empty()) report_to_stderr("ignoring unknown arguments: " + ignored);
    return OpenWindow{automation};
}

namespace {

// Commands that start file work or the folder dialog; while work runs they are refused at once.
constexpr std::string_view refused_during_work[] = {
    "pick_game", "deploy_and_launch", "deploy_and_launch_elevated", "verify_and_repair"};
// Quick commands that need not wait for work either.
constexpr std::string_view quick_commands[] = {"open_link", "watch_server"};

bool is_one_of(std::string_view name, std::span<const std::string_view> names) {
    return std::ranges::find(names, name) != names.end();
}

} // namespace

service::ServerReport Session::query_game_server(std::stop_token stop) {
    auto server = service::game_server();
    if (!server) return {};
    return service::query_server(*server, std::move(stop));
}

Session::Session(Shell& shell, Automation automation, ServerWatch::Query server_query)
    : shell_(shell), automation_(automation),
      start_(shell, [this](const StartError& error) { fail(error); }),
      server_watch_(shell, std::move(server_query)), game_watch_(shell),
      queue_(
          [this, &shell](std::string_view message, std::string_view sender_uri) -> Answer {
              if (queue_.working()) {
                  auto call = read_bridge_message(message);
                  if (call && is_one_of(call->name, refused_during_work))
                      return Reply::reject(std::string(wait_for_work_text));
              }
              CommandContext context{
                  service::running_launcher_folder(),
                  [&shell] { return shell.choose_folder(); },
                  [&shell](const std::string& game_folder,
                           const std::string& result_file) -> Expected<int, service::Message> {
                      if (!shell.capabilities().elevated_retry)
                          return unexpected(no_elevated_retry);
                      return shell.run_elevated(
                          elevated_deploy_arguments(game_folder, result_file));
                  },
                  [this](service::StartedGame game) { game_watch_.watch(std::move(game)); },
                  [this] { server_watch_.start(); },
                  &service::built_in_profile(),
                  [&shell](const std::string& url) { return shell.open_uri(url); }};
              return answer_bridge_message(message, sender_uri, shell.app_origin(), context,
                                           shell.window());
          },
          [](std::string_view message) {
              auto call = read_bridge_message(message);
              return call &&
                     (is_window_operation(call->name) || is_one_of(call->name, quick_commands) ||
                      is_one_of(call->name, refused_during_work));
          },
          shell) {}

void Session::receive(std::string message, std::string sender_uri,
                      std::unique_ptr<ReplySink> sink) {
    // A page from anywhere else gets nothing: nobody of the app waits for its answer, and on an
    // engine whose answers go to the window's page, not to a frame, it would reach the wrong one.
    if (!is_on_origin(sender_uri, shell_.app_origin())) return;
    queue_.submit(std::move(message), std::move(sender_uri), std::move(sink));
}

void Session::fail(std::string_view what, const service::Message& player_text) {
    fail(what, StartFailureBox{player_text});
}

bool Session::fail(std::string_view what, const StartFailureBox& box) {
    if (status_ != exit_closed) return false;
    status_ = exit_start_failure;
    shell_.cancel_timer();
    report_to_stderr(what);
    const bool pressed = automation_ == Automation::off &&
                         shell_.capabilities().start_failure_box && shell_.show_start_failure(box);
    shell_.quit();
    return pressed;
}

void Session::fail(const StartError& error) {
    const auto supply =
        shell_.capabilities().engine_download ? EngineSupply::offered : EngineSupply::ended;
    StartFailureBox box{player_text(error, supply)};
    const bool download = advises_engine_download(error.failure, supply);
    if (download) box.button = std::string(engine_download_button);
    if (!fail(error.stderr_line, box) || !download) return;
    // The box is gone and the launcher ends; the browser opens on its own.
    auto opened = shell_.open_uri(std::string(engine_download_page));
    if (!opened) report_to_stderr("cannot open the download page: " + opened.error());
}

std::string Session::bridge_script(std::string_view transport, HostDrags host_drags) const {
    return host::bridge_script(
        {transport, shell_.app_origin(), host_drags,
         startup_data(shell_.capabilities(),
                      page_facts(service::built_in_profile(), service::game_server_address()))
             .dump(-1, ' ', true, nlohmann::json::error_handler_t::replace)});
}

void Session::shut_down() {
    queue_.shut_down();
    server_watch_.stop();
    game_watch_.stop();
}

int run_launcher(Shell& shell, std::span<const std::string> arguments) {
    auto request = read_arguments(arguments);
    if (auto* elevated = std::get_if<ElevatedDeploy>(&request))
        return service::run_elevated_deploy(elevated->game_folder, elevated->result_file,
                                            service::running_launcher_folder());
    if (std::holds_alternative<RefusedArguments>(request)) return exit_refused_arguments;
    Session session(shell, std::get<OpenWindow>(request).automation);
    shell.run(session);
    session.shut_down();
    return session.status();
}

} // namespace host
