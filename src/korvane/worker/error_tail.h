#pragma once
// The last lines a command wrote on its error output, kept so that the reply
// reporting its failure can say why in the tool's own words.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace korvane {

class ErrorTail {
public:
    // How many lines are kept, and how long one may be (in code points).
    static constexpr std::size_t lines_kept = 5;
    static constexpr std::size_t line_length = 300;

    // One line; blank lines, FFmpeg's progress lines and its key hint say
    // nothing about a failure and are skipped.
    void add(std::string_view line);
    // Every line of a text ("\n" line ends).
    void add_text(std::string_view text);
    // The kept lines, oldest first, joined by "\n"; empty when none.
    std::string text() const;

private:
    std::deque<std::string> lines_;
};

}  // namespace korvane
