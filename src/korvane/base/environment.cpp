/*
 * Reads on/off switches from environment variables; an unset one counts as false.
 */
#include "korvane/base/environment.h"

#include <cstdlib>
#include <string>

#include "tarvik/string_manipulation_text.h"

namespace korvane {

bool get_bool_env(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return false;
    const std::string s = tarvik::text::lower_ascii(v);
    return s == "1" || s == "on" || s == "yes" || s == "true" || s == "t";
}

bool devmode() {
    // Initialised on the first call, so later changes to DEVMODE go unnoticed.
    static const bool value = get_bool_env("DEVMODE");
    return value;
}

}  // namespace korvane
