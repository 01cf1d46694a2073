/*
 * Holds the program's version text as a compile-time constant for its includers.
 */
#pragma once

#include <string_view>

namespace korvane {

inline constexpr std::string_view version = "5.8.2";

}  // namespace korvane
