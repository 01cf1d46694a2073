#pragma once
// The library's own log, "tarvik", for the units that write to it.

namespace tarvik {

namespace logging {
class Logger;
}

logging::Logger& log();

}  // namespace tarvik
