// Windows only: the priority class values must match the system's.
#ifdef _WIN32
#include <windows.h>

#include "korvane/platform/windows_priority.h"

namespace kw = korvane::platform::windows;
// Inside the namespace the names are constants, while a system macro of the same name would
// replace both sides of the comparison, so these checks depend on how the names are defined.
static_assert(kw::REALTIME_PRIORITY_CLASS == REALTIME_PRIORITY_CLASS);
static_assert(kw::HIGH_PRIORITY_CLASS == HIGH_PRIORITY_CLASS);
static_assert(kw::ABOVE_NORMAL_PRIORITY_CLASS == ABOVE_NORMAL_PRIORITY_CLASS);
static_assert(kw::NORMAL_PRIORITY_CLASS == NORMAL_PRIORITY_CLASS);
static_assert(kw::BELOW_NORMAL_PRIORITY_CLASS == BELOW_NORMAL_PRIORITY_CLASS);
static_assert(kw::IDLE_PRIORITY_CLASS == IDLE_PRIORITY_CLASS);
#endif
