// Probing the H.264 clip through probe and parse, against the bare ffprobe
// call with the same arguments measured in the same run. The two are
// interleaved and the medians compared, since the machine is noisy.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "korvane/probe/vane.h"
#include "support/media.h"
#include "tarvik/log.h"
#include "tarvik/subprocess.h"

namespace {

constexpr int rounds = 60;

template <class F>
double millis(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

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
    std::vector<double> parsed, direct;
    for (int i = 0; i < rounds; ++i) {
        // Which goes first alternates, so a drift of the machine's load hits both alike.
        if (i % 2) {
            parsed.push_back(millis(through_parse));
            direct.push_back(millis(anchor));
        } else {
            direct.push_back(millis(anchor));
            parsed.push_back(millis(through_parse));
        }
    }
    const double p = median(parsed), d = median(direct);
    std::printf("probe+parse of the H.264 clip: %.2f ms, bare ffprobe: %.2f ms (medians of %d)\n", p, d, rounds);
    std::printf("probe+parse overhead: %.3f (goal <= 1.10)\n", p / d);
    return sink == 0;
}
