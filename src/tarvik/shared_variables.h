#pragma once
// Values fixed once when the library loads: platform flags, version texts,
// load-time folders, size units and the shared tables.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarvik/errors.h"  // TarvikError, the library's base failure kind, lives there
#include "tarvik/namespace.h"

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

// The working folder at the moment the library loaded (absolute), the system's
// folder for temporary files, and the user's home folder.
const std::filesystem::path& current_root();
const std::filesystem::path& temp_directory();
const std::filesystem::path& home();

// Size units in bytes: 1024 raised to the powers 1 to 5.
struct SizeUnits {
    std::int64_t kb = 1024LL;
    std::int64_t mb = 1024LL * 1024;
    std::int64_t gb = 1024LL * 1024 * 1024;
    std::int64_t tb = 1024LL * 1024 * 1024 * 1024;
    std::int64_t pb = 1024LL * 1024 * 1024 * 1024 * 1024;
    // (name, bytes) in order.
    std::vector<std::pair<std::string_view, std::int64_t>> items() const {
        return {{"kb", kb}, {"mb", mb}, {"gb", gb}, {"tb", tb}, {"pb", pb}};
    }
};
inline constexpr SizeUnits sizes{};

// The names of the extension groups, in order. They are protected names of Namespace.
inline constexpr std::array<std::string_view, 9> extension_group_names = {
    "pictures", "video", "music", "documents", "archives", "cd_images", "scripts", "binaries", "markup"};

// Digests of empty input, also found under hashes -> empty_file in common_variables.
struct EmptyFileDigests {
    std::string_view md5 = "d41d8cd98f00b204e9800998ecf8427e";
    std::string_view sha1 = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
    std::string_view sha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
};
inline constexpr EmptyFileDigests empty_file_digests{};

// Each table twice: as plain nested maps and as attribute maps.
// hashes -> empty_file -> md5 / sha1 / sha256 (digests of empty input).
const Dict& common_variables();
const Namespace& variables();
// path -> windows|linux|mac -> valid|safe|filename; python -> module -> attributes,
// imports, functions, classes, docstrings; pii -> phone_number -> us.
const Dict& reg_exps();
const Namespace& regex();
// group name -> list of extensions with their leading dot.
const Dict& common_exts();
const Namespace& exts();

}  // namespace tarvik
