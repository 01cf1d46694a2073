/*
 * Looks up the "korvane" logger once, on first use, then returns that reference.
 */
#include "korvane/base/log.h"

#include "tarvik/log.h"

namespace korvane {

tarvik::logging::Logger& log() {
    static tarvik::logging::Logger& l = tarvik::logging::get_logger("korvane");
    return l;
}

}  // namespace korvane
