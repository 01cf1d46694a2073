#pragma once
// For the start-up benchmark only: with KV_FIRST_PAINT naming a file, the GUI
// process writes the monotonic clock (nanoseconds, as std::chrono::steady_clock
// counts them in every process of the machine) into it once the main window has
// been painted for the first time. Off, and costing nothing, without it.

class QWidget;

namespace korvane {

// Watches `window` for its first paint when the environment asks for it.
void report_first_paint(QWidget& window);

}  // namespace korvane
