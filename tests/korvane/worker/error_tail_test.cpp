/*
 * Feeds lines to an ErrorTail, either singly through add or as one block through add_text, and
 * compares what text() returns. The tail is expected to hold the newest five lines that carry
 * meaning, joined by newlines with no trailing one. Blank lines and FFmpeg's progress lines must
 * not use up any of those five places.
 */
#include "korvane/worker/error_tail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string tail_of(const std::vector<std::string>& lines) {
    korvane::ErrorTail tail;
    for (const auto& line : lines) tail.add(line);
    return tail.text();
}

}  // namespace

TEST(ErrorTail, KeepsTheLastLinesThatSaySomething) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::string kept;
    };
    const Case cases[] = {
        {"nothing", {}, ""},
        {"the last five, oldest first", {"1", "2", "3", "4", "5", "6", "7"}, "3\n4\n5\n6\n7"},
        {"blank lines and blanks around a line", {"  ", "", "\tCannot open  ", " "}, "Cannot open"},
        // What FFmpeg writes between its reason and its end says nothing about the failure.
        {"FFmpeg's truncated clip",
         {"  Stream #0:0 -> #0:0 (h264 (native) -> h264 (libx264))", "Press [q] to stop, [?] for help",
          "Cannot determine format of input stream 0:0 after EOF", "Error marking filters as finished",
          "frame=   12 fps=0.0 q=0.0 size=       0kB time=00:00:00.00 bitrate=N/A speed=   0x",
          "size=       0kB time=00:00:00.00 bitrate=N/A", "Conversion failed!"},
         "Stream #0:0 -> #0:0 (h264 (native) -> h264 (libx264))\nCannot determine format of input stream 0:0 "
         "after EOF\nError marking filters as finished\nConversion failed!"},
        // A line that only begins like a progress line is kept.
        {"words after frame=", {"frame=12 is missing"}, "frame=12 is missing"},
    };
    // Every case starts from a new tail, because tail_of builds its own, so no line leaks from one
    // case into the next.
    for (const auto& c : cases) EXPECT_EQ(tail_of(c.lines), c.kept) << c.what;
}

TEST(ErrorTail, ATextIsTakenLineByLineAndALongLineIsCut) {
    korvane::ErrorTail tail;
    tail.add_text("first\nsecond\n\nthird");
    EXPECT_EQ(tail.text(), "first\nsecond\nthird");

    korvane::ErrorTail longer;
    std::string line;
    // Each é is two bytes in UTF-8, so 400 of them make 800 bytes. The expected text holds
    // line_length whole letters, which shows that the limit counts characters and that a cut must
    // not split one.
    for (int i = 0; i < 400; ++i) line += "é";
    longer.add(line);
    std::string cut;
    for (std::size_t i = 0; i < korvane::ErrorTail::line_length; ++i) cut += "é";
    EXPECT_EQ(longer.text(), cut + "…");
}
