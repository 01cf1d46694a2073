#pragma once
// The first process: the start routine, the command-line options, the core
// log, the three queues, the GUI process started beside this program, the
// worker loop and the exit codes. Nothing here touches Qt.

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tarvik/ipc.h"
#include "tarvik/shared_variables.h"

namespace korvane {

// ---- the program's arguments ------------------------------------------------------

// The arguments after the program's name, as the start routine was given them.
void set_program_arguments(std::vector<std::string> arguments);
const std::vector<std::string>& program_arguments();

// ---- portable builds --------------------------------------------------------------

// The marker a portable build puts beside the program.
inline constexpr std::string_view portable_marker = "portable.txt";
inline constexpr std::string_view portable_mode_message =
    "PORTABLE MODE DETECTED: now using local config file and workspace in same directory as the executable";

// True for a build configured portable, or when the marker lies beside `program_dir`.
bool portable_build(const std::filesystem::path& program_dir);
bool portable_build();

// ---- console prompts --------------------------------------------------------------

enum class PromptAnswer {
    Entered,      // the user pressed Enter
    NoTerminal,   // standard input is closed, at its end or not a terminal: no wait
    Interrupted,  // a console interrupt came while waiting
};

// Writes the text and waits for Enter, but only when `input` is a terminal.
PromptAnswer prompt(std::string_view text, int input = STDIN_FILENO, std::ostream& out = std::cout);

// The address of the project's issue page (a build setting; empty when the
// project has none).
std::string_view issue_page();
// The prompt after a failure: `request` (asking for a report), " on " and the
// issue page when there is one, then " (press any key to exit)".
std::string report_prompt(std::string_view request, std::string_view page = issue_page());

// A console interrupt that leaves the start routine silently (exit code 2).
struct ConsoleInterrupt : std::runtime_error {
    ConsoleInterrupt() : std::runtime_error("console interrupt") {}
};

// ---- the Windows release check --------------------------------------------------------

struct WindowsRelease {
    int release = 0;    // 0 when it could not be read, or for servers before 2016
    std::string error;  // why the description could not be read; empty when it could
};

// The release from a version description such as "Windows-10-10.0.19041-SP0" or
// "Windows-2012Server-6.2.9200-SP0": its second dash-separated field, lower-cased.
WindowsRelease windows_release(std::string_view description);

// For a release before 10 prints the warning and waits for Enter; true when it
// warned. A console interrupt during the wait raises ConsoleInterrupt.
bool check_windows_release(std::string_view description, int input = STDIN_FILENO, std::ostream& out = std::cout);

// ---- the GUI process ------------------------------------------------------------------

// What the core hands to the GUI process on its command line: the descriptors
// of the three queues, the portable flag, and the arguments meant for Qt; or,
// for a start that is refused, what holds the queue (an open window's process,
// or the process that still writes for a conversion; 0 when it is not known)
// or why the lock could not be taken, which the GUI only tells the user about.
struct GuiHandoff {
    tarvik::ipc::QueueFds worker_queue;
    tarvik::ipc::QueueFds status_queue;
    tarvik::ipc::QueueFds log_queue;
    std::optional<pid_t> window_open;
    std::optional<pid_t> still_running;
    std::optional<std::string> lock_failure;
    bool portable_mode = false;
    std::vector<std::string> qt_arguments;

    // "--worker-queue" R,W,LR,LW "--status-queue" ... "--log-queue" ...
    // (or "--window-open" PID, "--still-running" PID or "--lock-failure"
    // REASON, instead of the queues) ["--portable"] "--" then the Qt arguments.
    std::vector<std::string> to_arguments() const;
    // The reverse; raises tarvik::ValueError for anything else.
    static GuiHandoff from_arguments(const std::vector<std::string>& arguments);
};

// The GUI program, installed beside this one ("korvane-gui", ".exe" on Windows).
std::filesystem::path gui_program(const std::filesystem::path& program_dir,
                                  tarvik::Platform p = tarvik::current_platform);
std::filesystem::path gui_program();

// ---- one worker per queue ----------------------------------------------------------------

// The exit code of a start refused because an earlier korvane still holds
// the queue of the same data folder (its window is open, or its conversion
// still runs), or because the lock that would tell cannot be taken.
inline constexpr int still_running_exit_code = 3;

// The lock file beside the queue file, which a running core holds for its
// life, and what its commands leave running holds after it.
std::filesystem::path instance_lock_file();
// The lock file beside the queue file that a GUI process holds while its
// window is open; nothing it starts inherits it.
std::filesystem::path window_lock_file();

// What a start refused beside an open window tells the user; the process id
// line (the window's process) only when it is known.
std::string window_open_message(std::optional<pid_t> window);
// What a start refused beside a running conversion tells the user; the
// process id line (the process that still writes) only when it is known.
std::string still_running_message(std::optional<pid_t> writer);
// What a start refused for a lock that cannot be taken tells the user;
// `reason` names the file and what is wrong with it.
std::string lock_failure_message(std::string_view reason);

// ---- the start-up self-test ("--test") ------------------------------------------------

struct SelfTestStep {
    std::string name;
    std::function<void()> run;  // raises with the reason when the component does not load
};

// The core's components in their order, the GUI side's check last; a new
// component joins this one list.
const std::vector<SelfTestStep>& self_test_steps();

// Runs the steps in order and stops at the first failure: prints "Success" and
// returns 0, or "Error: " + the reason and returns 1. A console interrupt between
// steps raises ConsoleInterrupt.
int run_self_test(const std::vector<SelfTestStep>& steps, std::ostream& out = std::cout);

// Runs the GUI binary's own "--test" and raises with its reason when it fails.
void check_gui_side(const std::filesystem::path& program = gui_program());

// ---- the entry --------------------------------------------------------------------------

// An exit code when an option has been served ("--test", "--version"), else nothing.
std::optional<int> startup_options();

// Options, core log, queues, GUI process and worker loop; returns the exit code.
int main(bool portable_mode = false);

// The program's entry: returns the exit code the process ends with.
int start_korvane(int argc, char** argv);

}  // namespace korvane
