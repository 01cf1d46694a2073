// Probing the H.264 clip through probe and parse, against the bare ffprobe
// call with the same arguments measured in the same run, in pairs, since the
// machine is noisy.

#include "bench_support.h"
#include "korvane/probe/vane.h"
#include "support/media.h"
#include "tarvik/log.h"
#include "tarvik/subprocess.h"

int main() {
    // The runner logs every command; keep that off the console.
    tarvik::logging::get_logger("korvane").set_level(tarvik::logging::WARNING);
    const auto ffprobe = kvtest::ffprobe_tool();
    const auto clip = kvtest::h264_clip();
    const std::vector<std::string> bare{ffprobe.string(), "-v", "quiet", "-loglevel", "panic", "-print_format", "json",
                                        "-show_format", "-show_streams", clip.string()};
    std::size_t sink = 0;
    auto through_parse = [&] {
        korvane::Video video{.source = clip};
        korvane::parse(video, ffprobe);
        sink += video.streams->size();
    };
    auto anchor = [&] { sink += tarvik::subprocess::run(bare).out.size(); };

    through_parse();  // warm the caches
    anchor();
    const auto p = kvbench::paired(
        60, [&] { return kvbench::millis(through_parse); }, [&] { return kvbench::millis(anchor); });
    kvbench::print_paired("probe+parse of the H.264 clip", "bare ffprobe", p, "ms");
    const auto overhead = kvbench::spread(p.ratio);
    kvbench::Goals goals;
    goals.judge("probe+parse at most 1.10 x the bare ffprobe", kvbench::shown(overhead, 3), overhead.median <= 1.10);
    if (sink == 0) return 2;
    return goals.exit_code();
}
