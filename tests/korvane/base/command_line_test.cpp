#include "korvane/base/command_line.h"

#include <gtest/gtest.h>

#include "tarvik/errors.h"

using korvane::split_command;
using Words = std::vector<std::string>;

TEST(SplitCommand, ShellRulesWithBackslashesKept) {
    struct Case {
        std::string line;
        Words words;
    };
    const Case cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"ffmpeg -y  -i\tin.mkv ", {"ffmpeg", "-y", "-i", "in.mkv"}},
        // A Windows path in double quotes reaches the child unchanged.
        {R"(ffmpeg -i "C:\Videos\in.mkv")", {"ffmpeg", "-i", R"(C:\Videos\in.mkv)"}},
        {R"("C:\Program Files\enc.exe" -o "D:\out dir\x.mp4")", {R"(C:\Program Files\enc.exe)", "-o", R"(D:\out dir\x.mp4)"}},
        // Between single quotes every backslash arrives doubled.
        {R"(x 'C:\a\b')", {"x", R"(C:\\a\\b)"}},
        // Unquoted backslashes survive.
        {R"(x C:\a\b \\share\dir)", {"x", R"(C:\a\b)", R"(\\share\dir)"}},
        // A trailing backslash inside double quotes does not escape the closing quote.
        {R"(x "C:\dir\" y)", {"x", R"(C:\dir\)", "y"}},
        // Quotes group and join with adjacent text; empty quotes make an empty word.
        {R"(-metadata title="My Film" a'b c'd "" '')", {"-metadata", "title=My Film", "ab cd", "", ""}},
        {R"(-vf "drawtext=text='it is'")", {"-vf", "drawtext=text='it is'"}},
        {R"(-x 'say "hi"')", {"-x", R"(say "hi")"}},
        // No comments.
        {"enc #1 # two", {"enc", "#1", "#", "two"}},
        {"a\nb\r\nc", {"a", "b", "c"}},
        {"名前 \"ファイル 1.mkv\"", {"名前", "ファイル 1.mkv"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_command(c.line), c.words) << c.line;
}

TEST(SplitCommand, UnclosedQuoteFails) {
    for (const char* line : {"ffmpeg -i \"in.mkv", "x 'abc", R"(x "C:\dir\" "y)", "\"", "-metadata title=\"it's"}) {
        EXPECT_THROW(split_command(line), korvane::CommandLineError) << line;
        EXPECT_EQ(korvane::split_failure(line), std::optional<std::string>("No closing quotation")) << line;
    }
    // A quote inside the other kind, and a trailing backslash, are no fault.
    for (const char* text : {"", "-metadata title=\"it's\"", "-x 'say \"hi\"'", R"(C:\dir\)"})
        EXPECT_EQ(korvane::split_failure(text), std::nullopt) << text;
}
