#pragma once
// For the start-up benchmark: with KV_FIRST_PAINT naming a file, the GUI
// process writes the monotonic clock (nanoseconds, as std::chrono::steady_clock
// counts them in every process of the machine) into it once the main window has
// been painted for the first time. Off, and costing nothing, without it. The
// test drive starts after that paint too.

#include <functional>

class QWidget;

namespace korvane {

// Watches `window` for its first paint when the environment asks for it.
void report_first_paint(QWidget& window);

// Calls `then` on the GUI thread in the turn of the event loop after
// `window`'s first paint.
void after_first_paint(QWidget& window, std::function<void()> then);

}  // namespace korvane
