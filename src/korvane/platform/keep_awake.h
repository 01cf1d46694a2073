#pragma once
// The system's keep-awake request for the calling thread (Windows only), and
// the conversion's use of it.

#include <cstdint>

#include "tarvik/shared_variables.h"

namespace korvane::platform {

inline constexpr std::uint32_t es_continuous = 0x80000000u;  // 2147483648
inline constexpr std::uint32_t es_system_required = 0x00000001u;

// SetThreadExecutionState with the given flags; raises tarvik::OSError when the
// system refuses. Does nothing on other systems.
void set_thread_execution_state(std::uint32_t flags);

}  // namespace korvane::platform

namespace korvane {

using ExecutionStateSetter = void (*)(std::uint32_t flags);

// Keeps the machine awake during a conversion, and lets it sleep again after.
// Windows only; elsewhere both do nothing. A refusal is logged, never raised.
void prevent_sleep_mode(tarvik::Platform p = tarvik::current_platform,
                        ExecutionStateSetter set = platform::set_thread_execution_state);
void allow_sleep_mode(tarvik::Platform p = tarvik::current_platform,
                      ExecutionStateSetter set = platform::set_thread_execution_state);

}  // namespace korvane
