#pragma once
// The program's own log, "korvane", for the units that write to it.

namespace tarvik::logging {
class Logger;
}

namespace korvane {

tarvik::logging::Logger& log();

}  // namespace korvane
