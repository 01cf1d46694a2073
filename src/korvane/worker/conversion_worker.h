#pragma once
// The worker loop of the first process: it serves the work requests of the
// GUI, replies on the status queue and passes each command's output lines and
// the control strings to the log queue (the protocol's words: protocol.h).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/worker/message_queue.h"
#include "korvane/worker/protocol.h"
#include "tarvik/log.h"
#include "tarvik/shared_variables.h"
#include "tarvik/subprocess.h"

namespace korvane {

// The GUI process as the worker sees it.
class GuiProcess {
public:
    virtual ~GuiProcess() = default;
    virtual bool is_alive() = 0;
    // Waits for its end (called once it is no longer alive).
    virtual void wait() = 0;
};

// A GUI process started as a child of this one.
class ChildGuiProcess : public GuiProcess {
public:
    explicit ChildGuiProcess(tarvik::subprocess::Child& child) : child_(child) {}
    bool is_alive() override { return child_.alive(); }
    void wait() override { child_.wait(); }

private:
    tarvik::subprocess::Child& child_;
};

// The console interrupt. The entry's SIGINT handler calls notify (it only stores
// to a lock-free atomic, so it is async-signal-safe); the worker notices it while
// it waits for a request (within 0.05 s), replies "exit" and returns.
void notify_console_interrupt() noexcept;
bool console_interrupted() noexcept;
void clear_console_interrupt() noexcept;

// "vane_conversion_" + the log name's first 64 characters + "_" + date + ".log",
// made valid as a file name for the platform.
std::string conversion_log_name(std::string_view log_name, std::string_view date,
                                tarvik::Platform p = tarvik::current_platform);

// A new file handler for one command's conversion log in the logs folder:
// level DEBUG, "%(asctime)s - %(message)s", UTF-8, appending.
std::shared_ptr<tarvik::logging::Handler> conversion_log_handler(std::string_view log_name);

// The worker loop. Returns when the GUI has ended and nothing runs (or the
// command that was running when it ended has been reported), or after a console
// interrupt while it waits. Any other failure is logged on "korvane-core" with
// its trace and passed on. With a journal (outcome_journal.h), each command's
// outcome is appended to it before its reply is sent, so that one the GUI
// never hears still reaches the queue file at the next start.
void queue_worker(GuiProcess& gui_proc, std::shared_ptr<MessageQueue> worker_queue,
                  std::shared_ptr<MessageQueue> status_queue, std::shared_ptr<MessageQueue> log_queue,
                  std::optional<std::filesystem::path> journal = std::nullopt);

}  // namespace korvane
