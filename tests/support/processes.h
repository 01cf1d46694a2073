#pragma once
// Looks at processes through /proc, so tests can prove that nothing they
// started is left behind.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace kvtest {

// A file of /proc as it reads now; empty when its process is gone. Read by
// hand: a process that ends between the open and the read makes the read fail
// (ESRCH), which a file stream reports by throwing.
std::string proc_text(const std::string& file);

// The state letter of a process ('R', 'S', 'T', 'Z'...), '?' when it is gone.
char process_state(pid_t pid);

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
