#pragma once
// How free texts (titles, paths, languages) are written into a command line.
// The runner doubles every backslash and then splits by POSIX shell rules, so
// a backslash can never escape a double quote. A double quote is therefore
// carried by closing the double-quoted run, writing the quote inside single
// quotes and opening a new run: the split joins the pieces into one argument.

#include <filesystem>
#include <string>
#include <string_view>

namespace korvane {

// `text` in double quotes, each double quote in it written as "'"'"; after the
// runner's split it is exactly `text` (backslashes, "$(...)", newlines and
// all) as one argument, or as the rest of the argument it is appended to.
std::string quote_text(std::string_view text);

// The same, appended to `out`.
void append_quoted(std::string& out, std::string_view text);

// A stored value (a preset, a rate, a pixel format) as exactly one argument:
// unchanged when it is one plain word (ASCII letters, digits and
// "_.,:+-/=@%"), else as quote_text writes it. So a value can neither add
// arguments, nor leave a quote open, nor be empty and take the next one.
std::string quote_word(std::string_view text);

// The path as text without blanks, then single and double quotes, at either end.
std::string clean_file_string(const std::filesystem::path& path);

// The path escaped for an FFmpeg filter argument (backslashes doubled, ":" and
// "'" escaped, line breaks dropped).
std::string quoted_path(const std::filesystem::path& path);

}  // namespace korvane
