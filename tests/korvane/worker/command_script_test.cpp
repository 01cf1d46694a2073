/*
 * Checks how command lines become script text: first the quoting of one argument for sh and for
 * batch files, then whole lines, which are split into arguments, quoted one by one and joined with
 * the platform's line ending.
 */
#include "korvane/worker/command_script.h"

#include <gtest/gtest.h>

#include "tarvik/errors.h"

using tarvik::Platform;

TEST(CommandScript, ShArgumentsInSingleQuotes) {
    struct Case {
        std::string argument, quoted;
    };
    // Inside single quotes sh expands nothing, so only a single quote needs work: it's closes the
    // quotes, adds \' and opens them again.
    const Case cases[] = {
        {"", "''"},
        {"plain", "'plain'"},
        {"a b", "'a b'"},
        {"it's", "'it'\\''s'"},
        {"$(touch x) `id` $HOME \\ \"", "'$(touch x) `id` $HOME \\ \"'"},
    };
    for (const auto& c : cases) EXPECT_EQ(korvane::quote_sh_argument(c.argument), c.quoted) << c.argument;
}

TEST(CommandScript, BatArgumentsForTheRuntimeAndCmd) {
    struct Case {
        std::string argument, quoted;
    };
    // Two layers: a\"b first becomes a\\\"b for the runtime, then each quote gets a caret for cmd.
    // A percent sign is doubled instead.
    const Case cases[] = {
        {"", "^\"^\""},
        {"plain", "^\"plain^\""},
        {R"(C:\Program Files\x.exe)", R"(^"C:\Program Files\x.exe^")"},
        // Backslashes before a quote and at the end are doubled for the runtime.
        {R"(a\"b)", R"(^"a\\\^"b^")"},
        {R"(C:\dir\)", R"(^"C:\dir\\^")"},
        {"100% & more | <x> (y) !z! ^", "^\"100%% ^& more ^| ^<x^> ^(y^) ^!z^! ^^^\""},
    };
    for (const auto& c : cases) EXPECT_EQ(korvane::quote_bat_argument(c.argument), c.quoted) << c.argument;
}

TEST(CommandScript, LinesSplitLikeTheRunnerThenQuotedPerPlatform) {
    // Quotes inside a word join it: title="it's $(x)" is one argument, and its apostrophe is plain
    // text.
    const std::vector<std::string> lines = {R"x("ffmpeg" -i "/v/in.mkv" -metadata title="it's $(x)")x", "ffmpeg -y"};
    EXPECT_EQ(korvane::script_text(lines, Platform::Linux),
              "'ffmpeg' '-i' '/v/in.mkv' '-metadata' 'title=it'\\''s $(x)'\n'ffmpeg' '-y'");
    EXPECT_EQ(korvane::script_text({R"("C:\ff\ffmpeg.exe" -i "C:\v\in.mkv")", "x"}, Platform::Windows),
              R"(^"C:\ff\ffmpeg.exe^" ^"-i^" ^"C:\v\in.mkv^")" "\r\n" R"(^"x^")");
    EXPECT_EQ(korvane::script_text({}, Platform::Linux), "");
    EXPECT_THROW(korvane::script_text({"ffmpeg 'open"}, Platform::Linux), tarvik::ValueError);

    // Unlike script_text, this adds no quotes.
    EXPECT_EQ(korvane::joined_commands({"a", "b"}, Platform::Windows), "a\r\nb");
    EXPECT_EQ(korvane::joined_commands({"a", "b"}, Platform::MacOS), "a\nb");
    EXPECT_EQ(korvane::script_extension(Platform::Windows), ".bat");
    EXPECT_EQ(korvane::script_extension(Platform::Linux), ".sh");
}
