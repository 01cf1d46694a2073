#pragma once
// Local stand-ins for shared library pieces this area needs: the empty-content
// digests, the load-time working folder and strict path joining. Each one is
// to be replaced by the shared definition of the same meaning.

#include <string>
#include <string_view>

namespace tarvik::detail {

inline constexpr std::string_view empty_file_md5 = "d41d8cd98f00b204e9800998ecf8427e";
inline constexpr std::string_view empty_file_sha1 = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
inline constexpr std::string_view empty_file_sha256 =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// The absolute working folder at the moment the library loaded.
const std::string& load_time_root();

// The text made absolute and normalised ("." and ".." resolved, doubled and
// trailing separators removed); the empty text gives the working folder.
std::string abspath(std::string_view path);

// Strict joining: the first part made absolute, the name appended unchanged.
std::string join_paths_strict(std::string_view first, std::string_view name);

}  // namespace tarvik::detail
