// 100,000 FFmpeg progress lines through the status view's reading (sorting
// the line, its keys and values, the time left and the size estimate),
// against cutting the same lines into words, measured in the same run.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "korvane/probe/status_lines.h"

namespace {

constexpr int lines = 100000;
constexpr int rounds = 5;

double median_ms(const std::function<void()>& f) {
    std::vector<double> took;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        took.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(took.begin(), took.end());
    return took[rounds / 2];
}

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

    const double reading = median_ms([&] {
        for (const auto& line : text) {
            if (korvane::status_line_kind(line) != korvane::StatusLineKind::ffmpeg_progress) continue;
            auto p = korvane::parse_ffmpeg_progress(line);
            if (!p) continue;
            sink += korvane::time_left_from_speed(p->speed, length).value_or("").size();
            sink += korvane::size_from_bitrate(p->bitrate, length).size();
        }
    });
    // The anchor: each line cut into words, the least any reader of it does.
    const double words = median_ms([&] {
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
    });

    std::printf("%d FFmpeg progress lines\n", lines);
    std::printf("read into time left and size: %.0f ms, %.2f us per line (goal < 1000 ms with the display)\n", reading,
                reading * 1000 / lines);
    std::printf("cut into words: %.0f ms\n", words);
    std::printf("reading / cutting into words: %.2f\n", reading / words);
    return sink == 0;
}
