#pragma once
// What several benchmarks share: the per-call timing and the probed film the
// builder benchmarks work on.

#include <chrono>
#include <filesystem>

#include "korvane/models/video.h"
#include "support/hdr10_record.h"

namespace kvbench {

constexpr int rounds = 10000;

// Microseconds per call of `f`, averaged over `rounds` calls after one warm-up call.
template <class F>
double micros_per_round(F&& f) {
    f();  // warm up
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) f();
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    return took.count() / rounds;
}

inline korvane::ordered_json probed_stream(int index, const char* kind, const char* codec) {
    return {{"index", index},
            {"codec_name", codec},
            {"codec_type", kind},
            {"time_base", "1/1000"},
            {"start_pts", 0},
            {"disposition", {{"default", index == 1 ? 1 : 0}, {"forced", 0}, {"attached_pic", 0}}},
            {"tags", {{"language", "eng"}, {"title", "Track"}, {"DURATION", "01:52:10.123000000"}}}};
}

// A probed 4K HDR10 film: a 7.1 TrueHD track converted to 5.1 Opus, a stereo
// commentary copied, a text and a picture subtitle, a cover, letterbox crop
// and a title. Each benchmark puts its own encoder settings on it.
inline korvane::Video probed_film() {
    korvane::Video v;
    v.source = "/media/films/Some Film (2021)/Some Film.mkv";
    v.work_path = std::filesystem::path("/home/user/.local/share/Korvane/temp_0123456789abcdef01234567");
    auto video = probed_stream(0, "video", "hevc");
    video.update({{"width", 3840},
                  {"height", 2160},
                  {"pix_fmt", "yuv420p10le"},
                  {"color_space", "bt2020nc"},
                  {"color_transfer", "smpte2084"},
                  {"color_primaries", "bt2020"},
                  {"chroma_location", "topleft"},
                  {"r_frame_rate", "24000/1001"}});
    auto surround = probed_stream(1, "audio", "truehd");
    surround.update({{"channels", 8}, {"channel_layout", "7.1"}, {"sample_rate", "48000"}});
    auto stereo = probed_stream(2, "audio", "ac3");
    stereo.update({{"channels", 2}, {"channel_layout", "stereo"}, {"sample_rate", "48000"}});
    v.streams = korvane::Tessel(korvane::ordered_json{
        {"video", {video}},
        {"audio", {surround, stereo}},
        {"subtitle", {probed_stream(3, "subtitle", "subrip"), probed_stream(4, "subtitle", "hdmv_pgs_subtitle")}},
    });
    v.hdr10_streams = {korvane::Tessel(kvtest::hdr10_record("(10000000,50)"))};

    korvane::AudioTrack main;
    main.index = 1;
    main.outdex = 1;
    main.title = "Surround \"Atmos\"";
    main.language = "eng";
    main.conversion_codec = "libopus";
    main.conversion_aq = 2;
    main.downmix = "5.1";
    main.raw_info = korvane::Tessel(surround);
    main.dispositions = {{"default", true}, {"forced", false}, {"comment", false}};
    korvane::AudioTrack commentary;
    commentary.index = 2;
    commentary.outdex = 2;
    commentary.title = "Commentary";
    commentary.language = "eng";
    commentary.raw_info = korvane::Tessel(stereo);
    commentary.dispositions = {{"default", false}, {"comment", true}};
    v.audio_tracks = {main, commentary};

    korvane::SubtitleTrack text;
    text.index = 3;
    text.outdex = 3;
    text.language = "eng";
    text.subtitle_type = "text";
    text.dispositions = {{"default", true}, {"forced", false}};
    korvane::SubtitleTrack picture = text;
    picture.index = 4;
    picture.outdex = 4;
    picture.subtitle_type = "picture";
    picture.dispositions = korvane::FlagMap{{"default", false}, {"forced", true}};
    v.subtitle_tracks = {text, picture};

    korvane::AttachmentTrack cover;
    cover.outdex = 5;
    cover.file_path = std::filesystem::path("/home/user/.local/share/Korvane/covers/cover.jpg");
    cover.filename = "cover";
    v.attachment_tracks = {cover};

    auto& s = v.video_settings;
    s.crop = korvane::Crop{.top = 276, .right = 0, .bottom = 276, .left = 0, .width = 3840, .height = 1608};
    s.video_title = "Some Film";
    s.output_path = std::filesystem::path("/media/out/Some Film-korvane-a1b2.mkv");
    return v;
}

}  // namespace kvbench
