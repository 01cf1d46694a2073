#pragma once
// The one splitter for command-line texts. The runner uses it to turn a command
// line into an argument list; builders and tests use it to check a built line.

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// Doubles every backslash, then splits by POSIX shell rules: blanks separate
// words, single and double quotes group (and join with adjacent text), there
// are no comments. The doubling keeps Windows paths whole: a backslash survives
// unquoted and inside double quotes, arrives doubled inside single quotes, and
// never escapes a quote. An unclosed quote raises tarvik::ValueError.
std::vector<std::string> split_command(std::string_view command);

}  // namespace korvane
