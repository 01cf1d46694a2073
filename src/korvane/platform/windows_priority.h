#pragma once
// The Windows process priority classes, by value, so the priority table can be
// built (and tested) on every system. windows_priority.cpp checks them against
// the system headers on Windows.

namespace korvane::platform::windows {

inline constexpr int REALTIME_PRIORITY_CLASS = 0x00000100;
inline constexpr int HIGH_PRIORITY_CLASS = 0x00000080;
inline constexpr int ABOVE_NORMAL_PRIORITY_CLASS = 0x00008000;
inline constexpr int NORMAL_PRIORITY_CLASS = 0x00000020;
inline constexpr int BELOW_NORMAL_PRIORITY_CLASS = 0x00004000;
inline constexpr int IDLE_PRIORITY_CLASS = 0x00000040;

}  // namespace korvane::platform::windows
