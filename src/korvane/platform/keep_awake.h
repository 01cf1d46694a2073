#pragma once
// The system's keep-awake request for the calling thread (Windows only).

#include <cstdint>

namespace korvane::platform {

inline constexpr std::uint32_t es_continuous = 0x80000000u;  // 2147483648
inline constexpr std::uint32_t es_system_required = 0x00000001u;

// SetThreadExecutionState with the given flags; raises tarvik::OSError when the
// system refuses. Does nothing on other systems.
void set_thread_execution_state(std::uint32_t flags);

}  // namespace korvane::platform
