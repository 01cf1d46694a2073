/*
 * Checks the display texts built from probed stream maps: a page title per stream and a list entry
 * per video track. Absent values fall back to index 0, 8-bit depth or empty text, so the
 * surrounding punctuation and spaces remain.
 */
#include "korvane/probe/stream_texts.h"

#include <gtest/gtest.h>

using korvane::ordered_json;

TEST(StreamPageTitle, IndexKindInCapitalsAndCodec) {
    const struct {
        ordered_json stream;
        std::string title;
    } cases[] = {
        {{{"index", 1}, {"codec_type", "audio"}, {"codec_name", "aac"}}, "1: Audio (aac)"},
        {{{"index", 7}, {"codec_type", "data"}}, "7: Data ()"},
        {{{"index", 2}, {"codec_type", "SUBTITLE"}, {"codec_name", "subrip"}}, "2: Subtitle (subrip)"},
        {{{"codec_type", "attached pic"}}, "0: Attached Pic ()"},
    };
    for (const auto& c : cases) EXPECT_EQ(korvane::stream_page_title(c.stream), c.title) << c.stream.dump();
}

TEST(VideoTrackEntries, NameIndexCodecDepthPrimariesAndHdr) {
    korvane::Video video;
    video.streams = korvane::Tessel(korvane::ordered_json{
        {"video",
         {{{"index", 0}, {"codec_name", "hevc"}, {"bit_depth", 10}, {"color_primaries", "bt2020"}},
          {{"index", 2}, {"codec_name", "h264"}, {"bit_depth", 8}},
          {{"index", 3}, {"codec_name", "mpeg2video"}}}}});
    // HDR marks are matched by stream index, not by list position: index 3 here marks the third
    // track, and the HDR10+ list holds plain indexes, so 2 marks the second.
    video.hdr10_streams = {korvane::Tessel(korvane::ordered_json{{"index", 0}}),
                           korvane::Tessel(korvane::ordered_json{{"index", 3}})};
    video.hdr10_plus = {0, 2};
    EXPECT_EQ(korvane::video_track_entries(video),
              (std::vector<std::string>{"0: hevc 10-bit bt2020 - HDR10 | HDR10+", "2: h264 8-bit  | HDR10+",
                                        "3: mpeg2video 8-bit  - HDR10"}));
    EXPECT_TRUE(korvane::video_track_entries(korvane::Video{}).empty());
}
