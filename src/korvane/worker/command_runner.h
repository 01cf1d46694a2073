#pragma once
// The child-process runner: runs one command line at a time with both outputs
// going to temporary files in the work folder, and passes the output on to the
// log queue line by line from a reader thread.

#include <sys/types.h>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "korvane/worker/message_queue.h"
#include "tarvik/shared_variables.h"

namespace korvane {

struct PriorityLevel {
    std::string_view name;
    int value;  // a Windows priority class, or a nice value elsewhere
};

// The six priorities, in their order.
std::array<PriorityLevel, 6> priority_levels(tarvik::Platform p = tarvik::current_platform);
std::optional<int> priority_value(std::string_view name, tarvik::Platform p = tarvik::current_platform);

// Cuts a child's raw output into lines. "\n", "\r" and "\r\n" each end a line
// (also when "\r\n" is split between two reads); invalid UTF-8 is replaced.
class OutputLines {
public:
    // Calls `on_line` with each complete line, without its line end.
    void feed(std::string_view bytes, const std::function<void(std::string)>& on_line);
    // Everything not passed on yet plus `tail`, as one text with "\n" line ends.
    std::string rest(std::string_view tail);

private:
    std::string pending_;
    bool after_cr_ = false;
};

// Sets a child's priority through `set`, logging the outcome. A priority the
// system refuses (raising it needs rights the user may not have) is a warning:
// the command goes on at the priority it has.
void apply_priority(std::string_view name, const std::function<void(int)>& set,
                    tarvik::Platform p = tarvik::current_platform);

// True for an error-output line that marks a failed conversion.
bool is_failure_line(std::string_view line);

// Whether a command whose output could not be passed on failed, from its end:
// `wait` gives its return code. A code above 0, a signal the runner did not
// send, and a child that cannot be waited for (`wait` raises) are failures.
bool failed_after_output_error(const std::function<int()>& wait, bool killed);

// What becomes of a runner's child when the thread that started it ends:
// a worker's command goes with its worker, so none is left writing its
// output unseen (and what it started keeps the queue's lock while it runs);
// an after-done action may well be what the user wants to happen last.
enum class ChildLife { ends_with_starter, outlives_starter };

class BackgroundRunner {
public:
    explicit BackgroundRunner(std::shared_ptr<MessageQueue> log_queue,
                              ChildLife life = ChildLife::ends_with_starter);
    // Ends a child that still runs, quietly, and waits for its reader.
    ~BackgroundRunner();
    BackgroundRunner(const BackgroundRunner&) = delete;
    BackgroundRunner& operator=(const BackgroundRunner&) = delete;

    // Starts a command line (split into arguments, or given to the system shell
    // with `shell`). Failures are logged and set error_detected().
    void start_exec(std::string_view command, const std::string& work_dir, bool shell = false);
    // Sets the running child's priority by its name in priority_levels.
    void change_priority(std::string_view name);
    bool is_alive();
    // Ends the running child and every process it started. `then` runs after the
    // kill and before that child's reader may pass anything more on, so replies
    // put there come before the rest of its output.
    void kill(bool log = true, const std::function<void()>& then = {});
    // Kills quietly, waits for the reader and resets the runner.
    void clean();
    // Lets the running child go on by itself: its output is no longer passed
    // on and its two output files stay behind; then resets the runner.
    void detach();
    // Suspend and resume the child; false without one. Errors (a child that has
    // ended) pass to the caller.
    bool pause();
    bool resume();
    bool paused() const;

    // Waits until the reader of the current command has passed everything on.
    void wait_reader();
    // The outcome of the current command only.
    bool error_detected() const;
    // The last lines of the current command's error output (or why it could
    // not start), joined by "\n"; complete once its reader is done.
    std::string error_lines() const;
    std::optional<pid_t> pid() const;
    std::filesystem::path output_file() const;
    std::filesystem::path error_output_file() const;
    // Called from the reader thread once it has finished.
    void set_on_finished(std::function<void()> callback) { on_finished_ = std::move(callback); }

private:
    struct Run;
    // The body of the reader thread: one per started child, working only on that
    // child and its two files.
    void read_output(std::shared_ptr<Run> run);

    std::shared_ptr<MessageQueue> log_queue_;
    ChildLife life_;
    std::shared_ptr<Run> run_;
    std::function<void()> on_finished_;
    // The output watch's inotify instance, opened at the first command and
    // shared by every reader in turn (one runs at a time).
    int inotify_ = -1;
};

}  // namespace korvane
