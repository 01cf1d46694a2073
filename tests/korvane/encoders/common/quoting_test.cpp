/*
 * Sends awkward strings through the quoting helpers and checks that nothing in them is lost or
 * taken for syntax. One list of titles serves two tests: the first quotes a title directly, the
 * second passes it through the FFmpeg head and the audio arguments. In both, the text is split
 * back into tokens and compared with the title as it went in. The path helpers are compared with
 * literal results instead.
 */
#include "korvane/encoders/common/quoting.h"

#include <gtest/gtest.h>

#include "korvane/encoders/common/audio.h"
#include "korvane/encoders/common/ffmpeg_assembly.h"
#include "token_helpers.h"

using kvtest::Tokens;
using kvtest::tokens;

namespace {

// Titles that would break, split or run something if written naively.
const std::vector<std::string> hostile_titles{
    "",
    "Main",
    "  padded  ",
    R"(He said "hi")",
    R"(")",
    R"("")",
    R"("'"'")",
    R"(it's)",
    R"('quoted')",
    R"(back\slash)",
    R"(C:\Films\)",
    R"(trailing\)",
    R"(\")",
    R"(\\"\\)",
    R"(a\"b)",
    "$(touch /tmp/korvane-pwned)",
    "`id`",
    "${HOME} $HOME",
    "line one\nline two",
    "tab\there\r\n",
    "; rm -rf ~ | cat & echo >out <in",
    "* ? [a-z] ~ # !",
    "-y",
    "Ünïcödé 日本語 🎬",
};

}  // namespace

TEST(QuoteText, HostileTitlesComeBackExactlyAsOneArgument) {
    for (const auto& title : hostile_titles) {
        EXPECT_EQ(tokens(korvane::quote_text(title)), (Tokens{title})) << title;
        // Here the quoted text follows "title=" without a blank and has -y behind it, so a quote
        // left open would swallow the -y and a quote closed early would add tokens.
        EXPECT_EQ(tokens("-metadata title=" + korvane::quote_text(title) + " -y"),
                  (Tokens{"-metadata", "title=" + title, "-y"}))
            << title;
    }
}

TEST(QuoteText, TitlesThroughTheHeadAndTheAudioArguments) {
    for (const auto& title : hostile_titles) {
        const auto head = tokens(korvane::generate_ffmpeg_start({.source = "/v/in.mkv",
                                                                 .ffmpeg = "ffmpeg",
                                                                 .encoder = "libx265",
                                                                 .video_title = title,
                                                                 .video_track_title = title}));
        // The head is not checked for the empty title. The audio arguments below are, and there it
        // must still give the bare tokens "title=" and "handler=".
        if (!title.empty()) {
            EXPECT_TRUE(kvtest::has_run(head, {"-i", "/v/in.mkv", "-metadata", "title=" + title, "-map", "0:0"}))
                << title;
            EXPECT_TRUE(kvtest::has_run(head, {"-pix_fmt", "yuv420p10le", "-metadata:s:v:0", "title=" + title}))
                << title;
        }

        korvane::AudioTrack track;
        track.index = 1;
        track.outdex = 1;
        track.title = title;
        EXPECT_EQ(tokens(korvane::build_audio({track})), (Tokens{"-map", "0:1", "-metadata:s:1", "title=" + title,
                                                                 "-metadata:s:1", "handler=" + title, "-c:1", "copy"}))
            << title;
    }
}

TEST(PathHelpers, CleanFileStringTrimsBlanksThenQuotes) {
    // Both kinds of quote go from the ends, even nested: "'/tmp/x.mkv'" loses two layers.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  \"/videos/a b.mkv\"  ", "/videos/a b.mkv"},
        {"'C:\\My Videos\\a.mkv'", "C:\\My Videos\\a.mkv"},
        {" \t/tmp/x.mkv\n", "/tmp/x.mkv"},
        {"\"'/tmp/x.mkv'\"", "/tmp/x.mkv"},
        {"/a \"b\"/c", "/a \"b\"/c"},  // quotes inside stay
        {"/plain", "/plain"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(korvane::clean_file_string(in), out) << in;
}

TEST(PathHelpers, QuotedPathEscapesForFilterArguments) {
    // Read without the C++ escapes, C:\Users becomes C\:\\Users: one backslash before the colon,
    // and the backslash itself doubled. Line breaks inside the path are dropped, while blanks
    // inside stay.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C:\\Users\\me\\sub.srt", "C\\:\\\\Users\\\\me\\\\sub.srt"},
        {"/tmp/it's.srt", "/tmp/it'\\\\\\''s.srt"},
        {"  /tmp/a.srt \n", "/tmp/a.srt"},
        {"/tmp/a\r\nb.srt", "/tmp/ab.srt"},
        {"/a b/sub.srt", "/a b/sub.srt"},  // a blank among the first characters is part of the name
        {"D:\\a:b", "D\\:\\\\a\\:b"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(korvane::quoted_path(in), out) << in;
}
