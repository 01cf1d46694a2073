#pragma once
// How the library's child handles (subprocess::Child, ForkedProcess) learn that
// a child has ended. Internal to the library.

#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <optional>

namespace tarvik::detail {

// The exit code, or the negative signal number when a signal ended the child.
inline int status_to_code(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return -1;
}

// Reaps `pid` when it has ended, never blocking: its code, or nullopt while it
// runs. A pid that is not our child (a copy of the handle in another process,
// or reaped elsewhere) counts as ended with 0, so it is never signalled.
inline std::optional<int> reap_if_ended(pid_t pid) {
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == pid) return status_to_code(status);
    if (r < 0 && errno == ECHILD) return 0;
    return std::nullopt;
}

}  // namespace tarvik::detail
