// The FFmpeg command assembly for a probed video with two audio tracks (one
// converted with a downmix), two subtitles and a cover, against splitting the
// same line back into arguments (what the runner does with it), measured in
// the same run.

#include "bench_support.h"
#include "korvane/encoders/common/ffmpeg_assembly.h"
#include "korvane/models/ffmpeg_settings.h"
#include "korvane/base/command_line.h"

namespace {

// The film with HDR removed and scaled to 1920 wide, for x265 at its defaults.
korvane::Video probed_video() {
    korvane::Video v = kvbench::probed_film();
    auto& s = v.video_settings;
    s.resolution_method = "width";
    s.resolution_custom = "1920";
    s.remove_hdr = true;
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

    const auto p = kvbench::paired(
        20,
        [&] {
            return kvbench::micros_per_call([&] {
                const auto parts = korvane::generate_all(video, tool, options);
                sink += parts.beginning.size() + parts.ending.size() + parts.output_fps.size();
            });
        },
        [&] { return kvbench::micros_per_call([&] { sink += korvane::split_command(line).size(); }); });

    const double assembly = kvbench::spread(p.figure).median;
    kvbench::print_paired("generate_all", fmt::format("split_command of the same line ({} characters)", line.size()), p,
                          "us per call");
    kvbench::Goals goals;
    goals.judge("generate_all under 50 us per call", kvbench::shown(kvbench::spread(p.figure)) + " us", assembly < 50);
    if (sink == 0) return 2;  // keeps the work from being optimised away
    return goals.exit_code();
}
