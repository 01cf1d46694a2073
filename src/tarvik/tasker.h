#pragma once
// Runs tasks in parallel child processes: tasks come from an inter-process
// task queue, each runs in a forked child of its own through `perform_task`, at
// most `max_tasks` at a time, and puts its results on the result queue. Command
// texts on a third queue pause, resume, stop or resize the runner while it runs.
//
// Tasks and results are byte strings (frames of the queues); a derived class
// decodes them. The pause and end flags live in an anonymous shared mapping, so
// the caller and a background loop see the same values.
//
// Fork safety: every task process and the background loop are forks of the
// process running the loop / calling `run`. Call `main_loop` and `run` from a
// thread that holds no locks, and while no other thread of the process is
// logging. `perform_task` runs in the child with a result queue adopted afresh
// from the descriptors; it must not rely on other threads or on queue objects
// made before the fork. POSIX only.

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tarvik/errors.h"
#include "tarvik/ipc.h"
#include "tarvik/log.h"
#include "tarvik/shared_variables.h"
#include "tarvik/tasker_process.h"

namespace tarvik {

// No result arrived within the time given to `Tasker::get`.
struct QueueEmpty : TimeoutError {
    using TimeoutError::TimeoutError;
};

// The further named values of the constructor, handed to every `perform_task`.
using TaskKwargs = std::map<std::string, nlohmann::json>;

// Empty until the slot first runs a task; then the latest task's process and
// its start in seconds since the epoch.
struct SlotRecord {
    std::optional<ForkedProcess> proc;
    std::optional<double> start_time;
    bool empty() const { return !proc.has_value(); }
};

struct TaskerOptions {
    std::vector<std::string> tasks;  // put on the task queue in order
    long long max_tasks = 4;
    std::optional<double> task_timeout;  // seconds; absent: no limit
    // Absent: a new queue.
    std::shared_ptr<ipc::PipeQueue> task_queue;
    std::shared_ptr<ipc::PipeQueue> result_queue;
    std::shared_ptr<ipc::PipeQueue> command_queue;
    std::optional<std::chrono::system_clock::time_point> run_until;
    std::string logger = "tarvik";  // empty: "tarvik"
    TaskKwargs task_kwargs;
};

class Tasker {
public:
    explicit Tasker(TaskerOptions options = {});
    // Leaves child processes alone: a background loop runs on until stopped.
    virtual ~Tasker();
    Tasker(const Tasker&) = delete;
    Tasker& operator=(const Tasker&) = delete;

    // The next result; without a timeout waits without limit, with one fails
    // with QueueEmpty when nothing arrives in that many seconds.
    std::string get(std::optional<double> timeout = std::nullopt);
    void put(std::string task);

    // The work of one task, run in its own child process; reports by putting
    // values on `result_queue`. It must use only its arguments: changes to the
    // runner's copy in the child reach nobody. The base fails with NotImplementedError.
    virtual void perform_task(const std::string& task, ipc::PipeQueue& result_queue, const TaskKwargs& kwargs) const;

    void main_loop(bool stop_at_empty = false);
    // Runs `main_loop()` in a background child process (not on Windows).
    void run(Platform platform = current_platform);

    void pause();
    void unpuase();
    // Sets the end flag for good; terminates the background process and every
    // slot's process that has not been reaped. Failures are ignored.
    void stop();
    // Blocks while a shrink waits for slots to become free; gives up (false)
    // when the runner is told to end meanwhile (end flag, "stop" command, run_until).
    // After run() only the background copy's slots matter: resize a running
    // background loop through the "change task size" command.
    bool change_task_size(long long size);
    // A text is converted to a whole number first; one that is not is refused.
    bool change_task_size(std::string_view size);

    // "started", "paused", "stopped", "tasks", "busy_tasks", "free_tasks".
    nlohmann::ordered_json get_state();

    virtual void hook_pre_command() {}
    virtual void hook_post_command() {}
    virtual void hook_pre_task() {}
    virtual void hook_post_task() {}

    std::shared_ptr<ipc::PipeQueue> task_queue;
    std::shared_ptr<ipc::PipeQueue> result_queue;
    std::shared_ptr<ipc::PipeQueue> command_queue;
    std::vector<std::string> free_tasks;
    std::vector<std::string> busy_tasks;
    std::map<std::string, SlotRecord> current_tasks;
    long long max_tasks;
    std::optional<double> timeout;
    std::optional<std::chrono::system_clock::time_point> run_until;
    std::optional<ForkedProcess> background_process;
    TaskKwargs task_kwargs;
    logging::Logger& log;

private:
    struct SharedFlags {
        std::atomic<bool> pause;
        std::atomic<bool> end;
    };

    bool resize(long long size);
    void update_tasks();
    void start_task(const std::string& slot, const std::string& task);
    void carry_out(const std::string& command);
    std::optional<std::string> next_command();
    bool time_is_up() const;
    bool told_to_end_while_shrinking();
    void add_slots(long long count);
    void retire(std::optional<ForkedProcess>& proc);
    void become_background();

    SharedFlags* flags_ = nullptr;
    // Commands read while a shrink waited, carried out by the next passes.
    std::deque<std::string> held_commands_;
    // Processes no longer in any record that had not been reaped yet.
    std::vector<ForkedProcess> retired_;
};

}  // namespace tarvik
