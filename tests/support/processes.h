#pragma once
// Looks at processes through /proc, so tests can prove that nothing they
// started is left behind.

#include <sys/types.h>

#include <chrono>
#include <vector>

namespace kvtest {

// The children of this process, zombies included (an unreaped child is left behind too).
std::vector<pid_t> child_processes();

// True while the process exists and has not ended (a zombie counts as ended).
bool process_running(pid_t pid);

// Waits up to `limit` for the process to end; true when it did.
bool wait_process_gone(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace kvtest
