#pragma once
// Switches read from the environment.

namespace korvane {

// True when the variable's value, lower-cased, is "1", "on", "yes", "true" or "t".
bool get_bool_env(const char* name);

// The developer-mode switch, read once from DEVMODE.
bool devmode();

}  // namespace korvane
