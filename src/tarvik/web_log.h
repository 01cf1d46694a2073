#pragma once
// The one log the web units write to. Internal to the library.

#include "tarvik/log.h"

namespace tarvik::detail {

inline logging::Logger& web_log() {
    static logging::Logger& l = logging::get_logger("tarvik.web");
    return l;
}

}  // namespace tarvik::detail
