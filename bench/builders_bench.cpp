// The x265 builder's two-pass HDR10 lines for a probed 4K HDR10 video with two
// audio tracks, two subtitles and a cover, against splitting the same two
// lines back into arguments (what the runner does with them), measured in the
// same run.

#include <chrono>
#include <cstdio>
#include <memory>

#include "korvane/command_line.h"
#include "korvane/encoders/hevc_x265/command_builder.h"
#include "korvane/models/config.h"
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
            {"disposition", {{"default", index == 1 ? 1 : 0}, {"forced", 0}}},
            {"tags", {{"language", "eng"}, {"title", "Track"}}}};
}

std::shared_ptr<korvane::Video> probed_video() {
    auto v = std::make_shared<korvane::Video>();
    v->source = "/media/films/Some Film (2021)/Some Film.mkv";
    v->work_path = std::filesystem::path("/home/user/.local/share/Korvane/temp_0123456789abcdef01234567");
    auto video = stream(0, "video", "hevc");
    video.update({{"width", 3840},
                  {"height", 2160},
                  {"pix_fmt", "yuv420p10le"},
                  {"color_space", "bt2020nc"},
                  {"color_transfer", "smpte2084"},
                  {"color_primaries", "bt2020"},
                  {"chroma_location", "topleft"},
                  {"r_frame_rate", "24000/1001"}});
    auto surround = stream(1, "audio", "truehd");
    surround.update({{"channels", 8}, {"channel_layout", "7.1"}});
    auto stereo = stream(2, "audio", "ac3");
    stereo.update({{"channels", 2}, {"channel_layout", "stereo"}});
    v->streams = korvane::Tessel(korvane::ordered_json{
        {"video", {video}},
        {"audio", {surround, stereo}},
        {"subtitle", {stream(3, "subtitle", "subrip"), stream(4, "subtitle", "hdmv_pgs_subtitle")}},
    });
    v->hdr10_streams = {korvane::Tessel(korvane::ordered_json{{"index", 0},
                                                              {"master_display",
                                                               {{"red", "(34000,16000)"},
                                                                {"green", "(13250,34500)"},
                                                                {"blue", "(7500,3000)"},
                                                                {"white", "(15635,16450)"},
                                                                {"luminance", "(10000000,50)"}}},
                                                              {"cll", "1000,400"}})};

    korvane::AudioTrack main;
    main.index = 1;
    main.outdex = 1;
    main.title = "Surround";
    main.language = "eng";
    main.conversion_codec = "libopus";
    main.conversion_aq = 2;
    main.downmix = "5.1";
    main.raw_info = korvane::Tessel(surround);
    main.dispositions = {{"default", true}, {"forced", false}};
    korvane::AudioTrack commentary;
    commentary.index = 2;
    commentary.outdex = 2;
    commentary.title = "Commentary";
    commentary.language = "eng";
    commentary.raw_info = korvane::Tessel(stereo);
    commentary.dispositions = {{"default", false}, {"comment", true}};
    v->audio_tracks = {main, commentary};

    korvane::SubtitleTrack text;
    text.index = 3;
    text.outdex = 3;
    text.language = "eng";
    text.subtitle_type = "text";
    text.dispositions = {{"default", true}};
    korvane::SubtitleTrack picture = text;
    picture.index = 4;
    picture.outdex = 4;
    picture.subtitle_type = "picture";
    picture.dispositions = {{"forced", true}};
    v->subtitle_tracks = {text, picture};

    korvane::AttachmentTrack cover;
    cover.outdex = 5;
    cover.file_path = std::filesystem::path("/home/user/.local/share/Korvane/covers/cover.jpg");
    cover.filename = "cover";
    v->attachment_tracks = {cover};

    auto& s = v->video_settings;
    s.crop = korvane::Crop{.top = 276, .right = 0, .bottom = 276, .left = 0, .width = 3840, .height = 1608};
    s.video_title = "Some Film";
    s.output_path = std::filesystem::path("/media/out/Some Film-korvane-a1b2.mkv");
    korvane::x265Settings x265;
    x265.bitrate = "12000k";
    x265.preset = "slow";
    x265.hdr10_opt = true;
    x265.x265_params = {"rd=4", "psy-rd=1.0"};
    s.video_encoder_settings = x265;
    return v;
}

}  // namespace

int main() {
    korvane::Korvane state;
    state.config =
        std::make_shared<korvane::Config>(korvane::ConfigHooks{.tool_environment = korvane::ToolEnvironment{}});
    state.config->ffmpeg = "/usr/bin/ffmpeg";
    state.ffmpeg_version = "n6.1";
    state.current_video = probed_video();
    std::size_t sink = 0;

    const auto sample = korvane::encoders::hevc_x265::build(state);
    if (sample.size() != 2 || sample[1].command.find("master-display=") == std::string::npos ||
        sample[1].command.find(":hdr10=1") == std::string::npos) {
        std::printf("expected two HDR10 passes, got %zu commands\n", sample.size());
        return 1;
    }

    const double build = micros_per_round([&] {
        const auto commands = korvane::encoders::hevc_x265::build(state);
        sink += commands[0].command.size() + commands[1].command.size();
    });
    const double anchor = micros_per_round([&] {
        sink += korvane::split_command(sample[0].command).size() + korvane::split_command(sample[1].command).size();
    });

    std::printf("x265 two-pass HDR10 build: %.2f us per build (goal < 100 us)\n", build);
    std::printf("split_command of its two lines (%zu characters): %.2f us\n",
                sample[0].command.size() + sample[1].command.size(), anchor);
    std::printf("x265 build / split of its lines: %.3f\n", build / anchor);
    return sink == 0;  // keeps the work from being optimised away
}
