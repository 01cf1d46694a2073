#pragma once
// The raw-commands tab's saved script. Each shown command line is split the
// way the runner splits it and every argument is quoted again for the
// script's own shell, so the script runs exactly the worker's arguments and
// nothing in a title or a path is read as shell syntax.

#include <string>
#include <string_view>
#include <vector>

#include "tarvik/shared_variables.h"

namespace korvane {

// One argument for a POSIX shell: single quotes, an inner ' as '\''.
std::string quote_sh_argument(std::string_view argument);
// One argument for a Windows batch file: quoted as the C runtime reads its
// argv, every cmd metacharacter escaped with ^ and every % doubled.
std::string quote_bat_argument(std::string_view argument);

// ".bat" on Windows, ".sh" elsewhere.
std::string script_extension(tarvik::Platform platform = tarvik::current_platform);

// The command lines, each split by the runner's rules and quoted for the
// platform's shell, joined with CR LF on Windows and LF elsewhere, with no
// line end after the last. A line that cannot be split raises tarvik::ValueError.
std::string script_text(const std::vector<std::string>& command_lines,
                        tarvik::Platform platform = tarvik::current_platform);

// The lines joined as they are shown, with the platform's line end between them.
std::string joined_commands(const std::vector<std::string>& command_lines,
                            tarvik::Platform platform = tarvik::current_platform);

}  // namespace korvane
