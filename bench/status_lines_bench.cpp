// 100,000 FFmpeg progress lines through the status view's reading (sorting
// the line, its keys and values, the time left and the size estimate),
// against cutting the same lines into words, measured in pairs in the same run.

#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_support.h"
#include "korvane/probe/status_lines.h"

namespace {

constexpr int lines = 100000;

}  // namespace

int main() {
    // An hour of film at 25 fps in FFmpeg's own form, one line per 0.036 s of it.
    std::vector<std::string> text;
    for (int i = 0; i < lines; ++i) {
        const double t = i * 0.036;
        text.push_back(fmt::format(
            "frame={:5} fps= 48 q=28.0 size={:8}kB time={:02}:{:02}:{:05.2f} bitrate={:6.1f}kbits/s speed={:.3g}x    ",
            i, i * 5, static_cast<int>(t / 3600), static_cast<int>(t / 60) % 60, t - 60 * static_cast<int>(t / 60),
            1200.0 + i % 500, 1.5 + (i % 7) * 0.1));
    }
    const korvane::Number length = 3600;
    std::size_t sink = 0;

    auto reading = [&] {
        for (const auto& line : text) {
            if (korvane::status_line_kind(line) != korvane::StatusLineKind::ffmpeg_progress) continue;
            auto p = korvane::parse_ffmpeg_progress(line);
            if (!p) continue;
            sink += korvane::time_left_from_speed(p->speed, length).value_or("").size();
            sink += korvane::size_from_bitrate(p->bitrate, length).size();
        }
    };
    // The anchor: each line cut into words, the least any reader of it does.
    auto words = [&] {
        for (const auto& line : text) {
            std::vector<std::string_view> w;
            size_t i = 0;
            while ((i = line.find_first_not_of(' ', i)) != std::string::npos) {
                size_t end = std::min(line.find(' ', i), line.size());
                w.emplace_back(line.data() + i, end - i);
                i = end;
            }
            sink += w.size();
        }
    };
    const auto p = kvbench::paired(
        kvbench::min_pairs, [&] { return kvbench::millis(reading); }, [&] { return kvbench::millis(words); });

    fmt::print("{} FFmpeg progress lines\n", lines);
    kvbench::print_paired("read into time left and size", "cut into words", p, "ms", 0);
    kvbench::Goals goals;
    // The display's share is measured by the status tab's own benchmark.
    goals.judge("reading 100,000 lines under 1000 ms", kvbench::shown(kvbench::spread(p.figure), 0) + " ms",
                kvbench::spread(p.figure).median < 1000);
    if (sink == 0) return 2;
    return goals.exit_code();
}
