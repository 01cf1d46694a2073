#pragma once
// The child processes of the runner: start with both outputs going to files,
// alive test and return code, suspend and resume, priority, terminate and kill
// (the whole tree the command started). POSIX implementation over
// tarvik::subprocess; every call is safe from any thread.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tarvik/subprocess.h"

namespace korvane::platform {

struct ProcessOptions {
    std::vector<std::string> argv;  // argv[0] is looked up on PATH unless it holds a "/"
    std::filesystem::path cwd;
    std::filesystem::path stdout_file;  // truncated and written by the child
    std::filesystem::path stderr_file;
    // Killed when the starting thread ends (start it from one that outlives
    // it), and given the descriptors shared with bound children, so that
    // what it leaves running keeps them open.
    bool bound = false;
};

// Keeps a descriptor open in every bound child started while the object
// lives: the queue's lock, held on by anything a command leaves behind, so
// that no new start runs beside it.
class SharedWithBoundChildren {
public:
    explicit SharedWithBoundChildren(int fd);
    ~SharedWithBoundChildren();
    SharedWithBoundChildren(const SharedWithBoundChildren&) = delete;
    SharedWithBoundChildren& operator=(const SharedWithBoundChildren&) = delete;

private:
    int fd_;
};

class Process {
public:
    // Standard input is a pipe held open and never written to. Start failures
    // raise tarvik::FileNotFoundError, tarvik::PermissionError or tarvik::OSError.
    static Process start(const ProcessOptions& options);

    Process(Process&&) = default;
    Process& operator=(Process&&) = default;

    pid_t pid() const { return child_.pid(); }
    bool is_alive() { return child_.alive(); }
    // Negative signal number when a signal ended it; nullopt while it runs.
    std::optional<int> returncode() { return child_.poll(); }
    std::optional<int> wait_for(std::chrono::milliseconds timeout) { return child_.wait_for(timeout); }
    // A new descriptor that poll() sees readable once the child has ended, or -1; the caller closes it.
    int open_end_descriptor() const { return child_.open_end_descriptor(); }
    int wait() { return child_.wait(); }

    // These raise tarvik::ProcessError once the child has ended.
    void suspend() { child_.suspend(); }
    void resume() { child_.resume(); }
    // A nice value here; on every thread of the child.
    void set_priority(int value) { child_.set_priority(value); }
    void terminate() { child_.terminate(); }
    void kill() { child_.kill(); }
    // Ends the child and everything it started.
    void kill_tree() { child_.kill_tree(); }

private:
    explicit Process(tarvik::subprocess::Child child) : child_(std::move(child)) {}
    tarvik::subprocess::Child child_;
};

}  // namespace korvane::platform
