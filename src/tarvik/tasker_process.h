#pragma once
// A child process made by fork() that runs a function of this program, with the
// same alive / return-code / signal semantics as subprocess::Child.
//
// Fork safety: fork() copies only the calling thread. Call `start` from a
// thread that holds no locks the work needs; the work must not rely on other
// threads of the parent (their mutexes may be held forever in the copy) and
// must not use inter-process queue objects made before the fork: adopt fresh
// ones from their descriptors instead. The child ends with _exit, so no
// static destructors or exit handlers of the parent run twice.
//
// A child is never signalled once it has been reaped: after its end has been
// collected every signalling call is refused with ProcessError, so a pid that
// the system has handed to another process is never hit.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>

namespace tarvik {

class ForkedProcess {
public:
    ForkedProcess() = default;
    // An ended but unreaped child is reaped here; a running one is left alone.
    ~ForkedProcess();
    ForkedProcess(ForkedProcess&& other) noexcept;
    ForkedProcess& operator=(ForkedProcess&& other) noexcept;
    ForkedProcess(const ForkedProcess&) = delete;
    ForkedProcess& operator=(const ForkedProcess&) = delete;

    // Forks; the child runs `work` and ends with its result as exit code (1
    // when it throws). Standard streams are flushed first so buffered output
    // is not written twice. A failed fork raises OSError.
    static ForkedProcess start(const std::function<int()>& work);

    pid_t pid() const { return pid_; }
    bool valid() const { return pid_ > 0; }

    // The return code once the child has ended (negative signal number when a
    // signal ended it); nullopt while it runs. Never blocks.
    std::optional<int> poll();
    std::optional<int> returncode() const { return returncode_; }
    bool alive() { return valid() && !poll(); }
    std::optional<int> wait_for(std::chrono::milliseconds timeout);

    // Refused with ProcessError when there is no child or it has been reaped.
    void send_signal(int sig);
    void terminate();  // SIGTERM
    void kill();       // SIGKILL

private:
    pid_t pid_ = -1;
    std::optional<int> returncode_;
};

}  // namespace tarvik
