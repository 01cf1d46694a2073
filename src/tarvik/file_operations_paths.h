#pragma once
// Path texts: joining parts into an absolute path, and file and path names made
// of safe characters. Only making a path absolute reads the file system (the
// current folder). The platform chooses the path rules, so every branch can be
// exercised anywhere.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tarvik/shared_variables.h"

namespace tarvik {

struct JoinOptions {
    bool strict = false;  // join the parts exactly as given
    bool safe = false;    // pass the result through safe_path
};

// The first part made absolute, then each further part joined by the
// platform's rule (an absolute part replaces what came before). Unless strict,
// a further part first loses its leading backslashes, then its leading forward
// slashes, then the white space at both ends. "." and ".." of later parts stay
// in the text; trailing separators are removed (the root alone stays the root).
// Without any part it fails with IndexError.
std::string join_paths(const std::vector<std::string>& parts, JoinOptions options = {},
                       Platform platform = current_platform);

// The current folder, then each part (cleaned as above unless strict) joined
// and the path made absolute again, so "." and ".." are resolved.
std::string join_here(const std::vector<std::string>& parts = {}, JoinOptions options = {},
                      Platform platform = current_platform);

// True when the whole name, not empty, is printable ASCII (blank to tilde)
// without < > : / " \ | ? *. The rule is the same on every platform.
bool check_filename(std::string_view filename);

// A passing name unchanged; otherwise every character (code point) that does
// not pass on its own is replaced by `replacement`.
std::string safe_filename(std::string_view filename, std::string_view replacement = "_");

// A path without the platform separator is a bare name (safe_filename). Else
// the folder part keeps the characters of the platform's safe-folder rule
// (letters and digits of any script, "_", blanks, "-", parentheses, the
// separator, and on POSIX also the point; a Windows drive prefix "X:\" is kept),
// the last component goes through safe_filename, and a changed path is
// normalised, keeping a trailing separator. A path that already passes is
// returned exactly as given.
std::string safe_path(std::string_view path, std::string_view replacement = "_",
                      Platform platform = current_platform);

// The path-validity rule of the platform, checked in linear time. POSIX: every
// character is U+0001..U+00FF. Windows: an optional prefix ("X:\", "\", "\\",
// "\\?\", "\\.\"), then names of characters from the blank upward other than
// < > : / " \ | ? *, separated by single backslashes (one may end the path);
// no name begins the rest of the path with CLOCK$ (alone or before "\"), or
// with CON, PRN, AUX, NUL, COM1-9, LPT1-9 or a blank (alone, before "\" or
// before "."); and the path does not end in a point.
bool is_valid_path(std::string_view path, Platform platform = current_platform);

// True when `path` is `root` or lies below it, compared component by component;
// both are taken as given, so pass canonical paths to keep links from leading out.
bool path_within(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace tarvik
