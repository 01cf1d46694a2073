#pragma once
// The one splitter for command-line texts. The runner uses it to turn a command
// line into an argument list; builders and tests use it to check a built line.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvik/errors.h"

namespace korvane {

// A text that cannot be split into arguments: a quote is not closed.
struct CommandLineError : tarvik::ValueError {
    using ValueError::ValueError;
};

// Doubles every backslash, then splits by POSIX shell rules: blanks separate
// words, single and double quotes group (and join with adjacent text), there
// are no comments. The doubling keeps Windows paths whole: a backslash survives
// unquoted and inside double quotes, arrives doubled inside single quotes, and
// never escapes a quote. An unclosed quote raises CommandLineError.
std::vector<std::string> split_command(std::string_view command);

// Why `text` cannot be split into arguments ("No closing quotation"); none when
// it can. A text that splits alone still splits when joined with blanks to
// others that do, so a free-text part of a command line can be checked alone.
std::optional<std::string> split_failure(std::string_view text);

}  // namespace korvane
