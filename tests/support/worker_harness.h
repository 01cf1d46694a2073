#pragma once
// Drives the worker loop in a thread of the test process: an isolated home with
// its logs folder, the three queues, a stand-in GUI process ("sleep") and a
// capture of the core log.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "korvane/worker/conversion_worker.h"
#include "korvane/worker/message_queue.h"
#include "support/log_capture.h"
#include "support/processes.h"
#include "support/test_support.h"
#include "tarvik/log.h"
#include "tarvik/subprocess.h"

namespace kvtest {

using namespace std::chrono_literals;

// A command line that runs the fake encoder with these actions, each quoted.
std::string fake_encoder(std::initializer_list<std::string> actions);

class WorkerHarness {
public:
    WorkerHarness();
    ~WorkerHarness();

    void start();
    void put(const std::vector<std::string>& request) { work->put(request); }
    // An "execute" with the harness's work folder.
    void execute(const std::string& command, const std::string& video = "video-1",
                 const std::string& command_id = "command-1", const std::string& log_name = "test video");

    std::optional<std::vector<std::string>> status(std::chrono::milliseconds timeout = 10s);
    std::optional<std::string> next_log(std::chrono::milliseconds timeout = 10s);
    // Log messages up to and including the first one equal to `last`.
    std::vector<std::string> logs_until(const std::string& last, std::chrono::milliseconds timeout = 10s);
    // Waits for a log message starting with `prefix` and returns it (the ones
    // before it are kept in `seen`).
    std::optional<std::string> log_starting(const std::string& prefix, std::chrono::milliseconds timeout = 10s);
    // The pid the fake encoder's "pid" action reported.
    std::optional<pid_t> child_pid(std::chrono::milliseconds timeout = 10s);

    void end_gui();
    // Waits for the worker loop to return.
    bool wait_worker(std::chrono::milliseconds timeout = 10s);
    bool worker_failed() const { return failed_; }

    IsolatedHome home;
    LogCapture capture{"korvane-core"};
    std::shared_ptr<korvane::MessageQueue> work, status_queue, log_queue;
    tarvik::subprocess::Child gui;
    // Where the worker journals each command's end, as the first process's does.
    std::filesystem::path journal;
    std::vector<std::string> seen;

private:
    std::unique_ptr<korvane::ChildGuiProcess> gui_handle_;
    std::thread worker_;
    std::atomic<bool> done_{false};
    std::atomic<bool> failed_{false};
};

}  // namespace kvtest
