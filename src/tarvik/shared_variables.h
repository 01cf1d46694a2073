#pragma once
// Values fixed once when the library loads: platform flags and version texts.

#include <string>
#include <string_view>

namespace tarvik {

// Behaviour that differs between systems takes one of these, defaulted from the
// build's own platform, so that every branch can be exercised on any machine.
enum class Platform { Windows, Linux, MacOS };

#if defined(_WIN32)
inline constexpr Platform current_platform = Platform::Windows;
#elif defined(__APPLE__)
inline constexpr Platform current_platform = Platform::MacOS;
#else
inline constexpr Platform current_platform = Platform::Linux;
#endif

#if defined(_WIN32)
inline constexpr bool win_based = true;
inline constexpr bool nix_based = false;
#elif defined(__unix__) || defined(__APPLE__)
inline constexpr bool win_based = false;
inline constexpr bool nix_based = true;
#else
inline constexpr bool win_based = false;
inline constexpr bool nix_based = false;
#endif

inline constexpr bool is_windows(Platform p) { return p == Platform::Windows; }

// The run time's version as major.minor.micro (for C++: the compiler's run-time library).
const std::string& version_string();

// The library's own version.
inline constexpr std::string_view tarvik_version = "0.9.6";

}  // namespace tarvik
