/*
 * Turns the wish to keep the machine awake during a conversion into Windows execution-state
 * requests, and withdraws it afterwards. Both entry points return at once for a platform other
 * than Windows, then call the setter they were given and log the outcome.
 */
#include "korvane/platform/keep_awake.h"

#include "tarvik/log.h"

#if defined(_WIN32)
#include <windows.h>

#include "tarvik/errors.h"
#endif

namespace korvane::platform {

#if defined(_WIN32)
void set_thread_execution_state(std::uint32_t flags) {
    // Zero means failure here; on success the call returns the thread's previous state.
    if (SetThreadExecutionState(static_cast<EXECUTION_STATE>(flags)) == 0)
        throw tarvik::OSError("SetThreadExecutionState failed", static_cast<int>(GetLastError()));
}
#else
void set_thread_execution_state(std::uint32_t) {}
#endif

}  // namespace korvane::platform

namespace korvane {

namespace {

tarvik::logging::Logger& sleep_log() { return tarvik::logging::get_logger("korvane"); }

}  // namespace

void prevent_sleep_mode(tarvik::Platform p, ExecutionStateSetter set) {
    if (!tarvik::is_windows(p)) return;
    try {
        set(platform::es_continuous | platform::es_system_required);
        sleep_log().debug("System has been asked to not sleep");
    } catch (...) {
        sleep_log().exception("Could not prevent system from possibly going to sleep during conversion");
    }
}

// Windows keeps this state per thread, so the thread that asked has to call this too. The
// continuous flag alone replaces the earlier request.
void allow_sleep_mode(tarvik::Platform p, ExecutionStateSetter set) {
    if (!tarvik::is_windows(p)) return;
    try {
        set(platform::es_continuous);
        sleep_log().debug("System has been allowed to enter sleep mode again");
    } catch (...) {
        sleep_log().exception("Could not allow system to resume sleep mode");
    }
}

}  // namespace korvane
