// The FFmpeg command assembly for a probed video with two audio tracks (one
// converted with a downmix), two subtitles and a cover, against splitting the
// same line back into arguments (what the runner does with it), measured in
// the same run.

#include <chrono>
#include <cstdio>

#include "korvane/command_line.h"
#include "korvane/encoders/common/ffmpeg_assembly.h"
#include "korvane/models/ffmpeg_settings.h"

namespace {

constexpr int rounds = 10000;

template <class F>
double micros_per_round(F&& f) {
    f();  // warm up
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) f();
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    return took.count() / rounds;
}

korvane::ordered_json stream(int index, const char* kind, const char* codec) {
    return {{"index", index},
            {"codec_name", codec},
            {"codec_type", kind},
            {"time_base", "1/1000"},
            {"start_pts", 0},
            {"disposition", {{"default", index == 1 ? 1 : 0}, {"forced", 0}, {"attached_pic", 0}}},
            {"tags", {{"language", "eng"}, {"title", "Track"}, {"DURATION", "01:52:10.123000000"}}}};
}

korvane::Video probed_video() {
    korvane::Video v;
    v.source = "/media/films/Some Film (2021)/Some Film.mkv";
    auto video = stream(0, "video", "hevc");
    video.update({{"width", 3840},
                  {"height", 2160},
                  {"pix_fmt", "yuv420p10le"},
                  {"color_space", "bt2020nc"},
                  {"color_transfer", "smpte2084"},
                  {"color_primaries", "bt2020"},
                  {"r_frame_rate", "24000/1001"}});
    auto surround = stream(1, "audio", "truehd");
    surround.update({{"channels", 8}, {"channel_layout", "7.1"}, {"sample_rate", "48000"}});
    auto stereo = stream(2, "audio", "ac3");
    stereo.update({{"channels", 2}, {"channel_layout", "stereo"}, {"sample_rate", "48000"}});
    v.streams = korvane::Tessel(korvane::ordered_json{
        {"video", {video}},
        {"audio", {surround, stereo}},
        {"subtitle", {stream(3, "subtitle", "subrip"), stream(4, "subtitle", "hdmv_pgs_subtitle")}},
    });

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
    v.audio_tracks = std::vector{main, commentary};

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
    v.subtitle_tracks = std::vector{text, picture};

    korvane::AttachmentTrack cover;
    cover.outdex = 5;
    cover.file_path = std::filesystem::path("/home/user/.local/share/Korvane/covers/cover.jpg");
    cover.filename = "cover";
    v.attachment_tracks = std::vector{cover};

    auto& s = v.video_settings;
    s.crop = korvane::Crop{.top = 276, .right = 0, .bottom = 276, .left = 0, .width = 3840, .height = 1608};
    s.resolution_method = "width";
    s.resolution_custom = "1920";
    s.remove_hdr = true;
    s.video_title = "Some Film";
    s.output_path = std::filesystem::path("/media/out/Some Film-korvane-a1b2.mkv");
    s.video_encoder_settings = korvane::x265Settings{};
    return v;
}

}  // namespace

int main() {
    const korvane::Video video = probed_video();
    const korvane::FfmpegTool tool{.ffmpeg = "/usr/bin/ffmpeg", .ffmpeg_version = "n6.1"};
    const korvane::GenerateAllOptions options{.encoder = "libx265"};
    std::size_t sink = 0;

    const auto sample = korvane::generate_all(video, tool, options);
    const std::string line = sample.beginning + " -x265-params \"aq-mode=2\" -crf:v 22 " + sample.ending;

    const double assembly = micros_per_round([&] {
        const auto parts = korvane::generate_all(video, tool, options);
        sink += parts.beginning.size() + parts.ending.size() + parts.output_fps.size();
    });
    const double anchor = micros_per_round([&] { sink += korvane::split_command(line).size(); });

    std::printf("generate_all: %.2f us per call (goal < 50 us)\n", assembly);
    std::printf("split_command of the same line (%zu characters): %.2f us\n", line.size(), anchor);
    std::printf("generate_all / split of its line: %.3f\n", assembly / anchor);
    return sink == 0;  // keeps the work from being optimised away
}
