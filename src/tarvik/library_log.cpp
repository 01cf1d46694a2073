/*
 * Looks up the "tarvik" logger on first use and keeps it.
 */
#include "tarvik/library_log.h"

#include "tarvik/log.h"

namespace tarvik {

logging::Logger& log() {
    static logging::Logger& l = logging::get_logger("tarvik");
    return l;
}

}  // namespace tarvik
