#pragma once
// Looks at processes through /proc, so tests can prove that nothing they
// started is left behind.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <vector>

namespace kvtest {

// The children of this process, zombies included (an unreaped child is left behind too).
std::vector<pid_t> child_processes();
// The same for the process `parent`.
std::vector<pid_t> children_of(pid_t parent);

// True while the process exists and has not ended (a zombie counts as ended).
bool process_running(pid_t pid);

// The processes that hold `file` open for writing, by its identity (so also
// under another name), one ending too; each process counts once.
std::vector<pid_t> processes_writing(const std::filesystem::path& file);

// Waits up to `limit` for the process to end; true when it did.
bool wait_process_gone(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace kvtest
