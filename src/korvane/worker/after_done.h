#pragma once
// The action that runs at every end of a run of the queue: a system action
// (shut down, restart, log out, sleep, hibernate, as far as the platform
// offers them) or one of the user's named scripts from the configuration's
// `custom_after_run_scripts`. The command goes to the system shell, in the
// after_done_logs folder, through the same runner the worker uses, so its
// output reaches the status view on the log queue. Nothing waits for it.

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/models/config.h"
#include "tarvik/shared_variables.h"

namespace korvane {

class MessageQueue;

struct DoneAction {
    std::string_view platform;  // "linux" or "windows"
    std::string_view name;
    std::string_view command;
};

// The system actions. macOS offers only shutdown and restart, and runs the
// "linux" commands.
inline constexpr std::array<DoneAction, 9> done_actions = {{
    {"linux", "shutdown", R"(shutdown -h 1 "Korvane conversion complete, shutting down")"},
    {"linux", "restart", R"(shutdown -r 1 "Korvane conversion complete, rebooting")"},
    {"linux", "logout", "logout"},
    {"linux", "sleep", "pm-suspend"},
    {"linux", "hibernate", "pm-hibernate"},
    {"windows", "shutdown", "shutdown /s"},
    {"windows", "restart", "shutdown /r"},
    {"windows", "logout", "shutdown /l"},
    {"windows", "hibernate", "shutdown /h"},
}};

inline constexpr std::string_view no_after_done = "None";

// The names of the system actions the platform offers, in the table's order.
std::vector<std::string> platform_done_actions(tarvik::Platform p = tarvik::current_platform);

// The items of the "After Conversion" choice: "None", then the platform's
// actions and the user's scripts sorted by code point (upper case before
// lower case), each name once.
std::vector<std::string> after_done_items(const TextMap& scripts, tarvik::Platform p = tarvik::current_platform);

// The command of a chosen item: none for "None"; a user's script wins over
// the system action of the same name. A name that is neither raises KorvaneError.
std::optional<std::string> after_done_command(std::string_view choice, const TextMap& scripts,
                                              tarvik::Platform p = tarvik::current_platform);

// The folder the actions run in: after_done_logs in the per-user data folder,
// fixed on first use.
const std::filesystem::path& after_done_path();

// Starts one command through the system shell in a folder, without waiting.
using AfterDoneStart = std::function<void(const std::string& command, const std::filesystem::path& folder)>;

// Starts each command with a BackgroundRunner of its own on the log queue.
// A runner is kept until its command has ended, since ending a runner ends
// its child; the ones still running when the last copy of the returned
// function goes are let go on by themselves (their output files stay in the
// folder), never ended.
AfterDoneStart background_after_done(std::shared_ptr<MessageQueue> log_queue);

// The queue tab's choice and its run.
class AfterDone {
public:
    explicit AfterDone(AfterDoneStart start, std::filesystem::path folder = after_done_path(),
                       tarvik::Platform p = tarvik::current_platform);

    // On every change of the choice. A failure is logged to "korvane" without
    // traceback and passed on; the earlier choice stays.
    void set_after_done(std::string_view choice, const TextMap& scripts);
    // At every end of a run: logs the command and starts it; nothing without a choice.
    void run_after_done();

    // The command of the current choice; none at every start, since it is not stored.
    const std::optional<std::string>& after_done_action() const { return after_done_action_; }

private:
    AfterDoneStart start_;
    std::filesystem::path folder_;
    tarvik::Platform platform_;
    std::optional<std::string> after_done_action_;
};

}  // namespace korvane
