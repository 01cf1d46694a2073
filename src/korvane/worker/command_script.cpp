/*
 * Turns command lines into the text of a shell script or batch file. Quoting works one argument at
 * a time on what split_command returns, so quotes in the original line do not survive as such but
 * are made anew for the target shell. The platform argument picks both the quoting and the line
 * end, so a script for Windows can be written on another system. An empty list gives an empty
 * text.
 */
#include "korvane/worker/command_script.h"

#include "korvane/base/command_line.h"

namespace korvane {

namespace {

const char* line_end(tarvik::Platform platform) { return platform == tarvik::Platform::Windows ? "\r\n" : "\n"; }

}  // namespace

std::string quote_sh_argument(std::string_view argument) {
    std::string out = "'";
    for (char c : argument) {
        // Nothing can be escaped inside single quotes, so the string is closed, a bare escaped
        // quote added and the string reopened: it's becomes 'it'\''s'.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    out += '\'';
    return out;
}

std::string quote_bat_argument(std::string_view argument) {
    // First as the C runtime splits argv: backslashes count only before a quote.
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // The run is doubled and one more backslash escapes the quote itself: one backslash
            // before a quote becomes three.
            quoted.append(backslashes * 2 + 1, '\\');
            quoted += '"';
        } else {
            quoted.append(backslashes, '\\');
            quoted += c;
        }
        backslashes = 0;
    }
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    // Then for cmd, which reads the line before the program does: an escaped
    // quote flips cmd's own quoting, so every metacharacter is escaped, quotes
    // included, and a batch file needs % doubled.
    std::string out;
    // For example, a&b is "a&b" by now and leaves as ^"a^&b^".
    for (char c : quoted) {
        switch (c) {
            case '%': out += "%%"; break;
            case '(': case ')': case '!': case '^': case '"': case '<': case '>': case '&': case '|':
                out += '^';
                out += c;
                break;
            default: out += c;
        }
    }
    return out;
}

std::string script_extension(tarvik::Platform platform) {
    return platform == tarvik::Platform::Windows ? ".bat" : ".sh";
}

std::string script_text(const std::vector<std::string>& command_lines, tarvik::Platform platform) {
    std::string out;
    bool first_line = true;
    for (const auto& line : command_lines) {
        if (!first_line) out += line_end(platform);
        first_line = false;
        bool first_word = true;
        for (const auto& argument : split_command(line)) {
            if (!first_word) out += ' ';
            first_word = false;
            out += platform == tarvik::Platform::Windows ? quote_bat_argument(argument) : quote_sh_argument(argument);
        }
    }
    return out;
}

std::string joined_commands(const std::vector<std::string>& command_lines, tarvik::Platform platform) {
    std::string out;
    for (std::size_t i = 0; i < command_lines.size(); ++i) {
        if (i) out += line_end(platform);
        out += command_lines[i];
    }
    return out;
}

}  // namespace korvane
