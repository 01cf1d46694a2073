// The x265 builder's two-pass HDR10 lines for a probed 4K HDR10 video with two
// audio tracks, two subtitles and a cover, against splitting the same two
// lines back into arguments (what the runner does with them), measured in the
// same run.

#include <cstdio>
#include <memory>

#include "bench_support.h"
#include "korvane/encoders/hevc_x265/command_builder.h"
#include "korvane/models/config.h"
#include "korvane/models/ffmpeg_settings.h"
#include "korvane/base/command_line.h"

namespace {

// The film for two x265 bitrate passes that keep its HDR10 data.
std::shared_ptr<korvane::Video> probed_video() {
    auto v = std::make_shared<korvane::Video>(kvbench::probed_film());
    korvane::x265Settings x265;
    x265.bitrate = "12000k";
    x265.preset = "slow";
    x265.hdr10_opt = true;
    x265.x265_params = {"rd=4", "psy-rd=1.0"};
    v->video_settings.video_encoder_settings = x265;
    return v;
}

}  // namespace

int main() {
    korvane::Korvane state;
    state.config =
        std::make_shared<korvane::Config>();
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

    const auto p = kvbench::paired(
        20,
        [&] {
            return kvbench::micros_per_call([&] {
                const auto commands = korvane::encoders::hevc_x265::build(state);
                sink += commands[0].command.size() + commands[1].command.size();
            });
        },
        [&] {
            return kvbench::micros_per_call([&] {
                sink += korvane::split_command(sample[0].command).size() +
                        korvane::split_command(sample[1].command).size();
            });
        });

    const double build = kvbench::spread(p.figure).median;
    kvbench::print_paired(
        "x265 two-pass HDR10 build",
        fmt::format("split_command of its two lines ({} characters)", sample[0].command.size() + sample[1].command.size()),
        p, "us per call");
    kvbench::Goals goals;
    goals.judge("x265 two-pass HDR10 build under 100 us", kvbench::shown(kvbench::spread(p.figure)) + " us",
                build < 100);
    if (sink == 0) return 2;  // keeps the work from being optimised away
    return goals.exit_code();
}
