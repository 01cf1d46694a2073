#include "korvane/platform/keep_awake.h"

#if defined(_WIN32)
#include <windows.h>

#include "tarvik/errors.h"
#endif

namespace korvane::platform {

#if defined(_WIN32)
void set_thread_execution_state(std::uint32_t flags) {
    if (SetThreadExecutionState(static_cast<EXECUTION_STATE>(flags)) == 0)
        throw tarvik::OSError("SetThreadExecutionState failed", static_cast<int>(GetLastError()));
}
#else
void set_thread_execution_state(std::uint32_t) {}
#endif

}  // namespace korvane::platform
