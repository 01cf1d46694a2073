// Load and dump of a queued video (full probe result, x265 settings, tracks,
// commands) through the record machinery, against a plain JSON parse and dump
// of the same data measured in the same run.

#include <cstdio>

#include "bench_support.h"
#include "korvane/models/video.h"
#include "support/test_support.h"

int main() {
    const std::string text = kvtest::read_file(kvtest::fixtures_dir() / "records/queued_video.json");
    const auto stored = korvane::ordered_json::parse(text);
    std::size_t sink = 0;

    const double record = kvbench::micros_per_round([&] {
        const auto video = korvane::records::load<korvane::Video>(stored);
        sink += korvane::records::dump(video).size();
    });
    const double anchor = kvbench::micros_per_round([&] {
        const auto parsed = korvane::ordered_json::parse(text);
        sink += parsed.dump().size();
    });

    std::printf("video record load+dump: %.1f us per round trip (goal < 200 us)\n", record);
    std::printf("plain JSON parse+dump of the same video: %.1f us\n", anchor);
    std::printf("record round trip / JSON parse+dump: %.3f\n", record / anchor);
    return sink == 0;  // keeps the work from being optimised away
}
