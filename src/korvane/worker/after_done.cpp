#include "korvane/worker/after_done.h"

#include <fmt/format.h>

#include <algorithm>
#include <list>
#include <mutex>

#include "korvane/base/log.h"
#include "korvane/base/paths.h"
#include "korvane/models/exceptions.h"
#include "korvane/worker/command_runner.h"
#include "tarvik/log.h"
#include "tarvik/log_exception.h"

namespace korvane {

namespace {

// Windows has its own commands; every other system, macOS included, the Linux ones.
std::string_view command_family(tarvik::Platform p) { return tarvik::is_windows(p) ? "windows" : "linux"; }

}  // namespace

std::vector<std::string> platform_done_actions(tarvik::Platform p) {
    std::vector<std::string> names;
    for (const auto& action : done_actions) {
        if (action.platform != command_family(p)) continue;
        if (p == tarvik::Platform::MacOS && action.name != "shutdown" && action.name != "restart") continue;
        names.emplace_back(action.name);
    }
    return names;
}

std::vector<std::string> after_done_items(const TextMap& scripts, tarvik::Platform p) {
    std::vector<std::string> names = platform_done_actions(p);
    for (const auto& [name, command] : scripts) names.push_back(name);
    // std::string orders by unsigned bytes, which for UTF-8 is code-point order.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::erase(names, no_after_done);  // listed first already
    names.insert(names.begin(), std::string(no_after_done));
    return names;
}

std::optional<std::string> after_done_command(std::string_view choice, const TextMap& scripts, tarvik::Platform p) {
    if (choice == no_after_done) return std::nullopt;
    if (auto it = scripts.find(std::string(choice)); it != scripts.end()) return it->second;
    for (const auto& action : done_actions)
        if (action.platform == command_family(p) && action.name == choice) return std::string(action.command);
    throw KorvaneError(fmt::format("No after conversion action named '{}' on this system", choice));
}

const std::filesystem::path& after_done_path() {
    static const std::filesystem::path folder = after_done_logs_dir();
    return folder;
}

AfterDoneStart background_after_done(std::shared_ptr<MessageQueue> log_queue) {
    struct Runners {
        std::mutex mutex;
        std::list<BackgroundRunner> running;
        // A script (or a system action) that still runs when the window goes
        // is not ended with it: it may well be what the user asked to happen last.
        ~Runners() {
            for (BackgroundRunner& r : running)
                if (r.is_alive()) r.detach();
        }
    };
    auto runners = std::make_shared<Runners>();
    return [log_queue = std::move(log_queue), runners](const std::string& command, const std::filesystem::path& folder) {
        std::lock_guard lock(runners->mutex);
        // Those whose command has ended go now; their readers have little or nothing left to pass on.
        runners->running.remove_if([](BackgroundRunner& r) { return !r.is_alive(); });
        runners->running.emplace_back(log_queue, ChildLife::outlives_starter).start_exec(command, folder.string(), true);
    };
}

AfterDone::AfterDone(AfterDoneStart start, std::filesystem::path folder, tarvik::Platform p)
    : start_(std::move(start)), folder_(std::move(folder)), platform_(p) {}

void AfterDone::set_after_done(std::string_view choice, const TextMap& scripts) {
    auto choose = [&] { after_done_action_ = after_done_command(choice, scripts, platform_); };
    tarvik::log_exception({.log = "korvane", .show_traceback = false}, "set_after_done", choose)();
}

void AfterDone::run_after_done() {
    if (!after_done_action_) return;
    log().info("Running after done action: " + *after_done_action_);
    start_(*after_done_action_, folder_);
}

}  // namespace korvane
