// Load and dump of a queued video (full probe result, x265 settings, tracks,
// commands) through the record machinery, against a plain JSON parse and dump
// of the same data: both start from the stored text and end with text.

#include "bench_support.h"
#include "korvane/models/video.h"
#include "support/test_support.h"

int main() {
    const std::string text = kvtest::read_file(kvtest::fixtures_dir() / "records/queued_video.json");
    std::size_t sink = 0;

    const auto p = kvbench::paired(
        20,
        [&] {
            return kvbench::micros_per_call([&] {
                const auto video = korvane::records::load<korvane::Video>(korvane::ordered_json::parse(text));
                sink += korvane::records::dump(video).dump().size();
            });
        },
        [&] { return kvbench::micros_per_call([&] { sink += korvane::ordered_json::parse(text).dump().size(); }); });

    kvbench::print_paired("video record, text to text (parse, load, dump, write)",
                          "plain JSON, text to text (parse, write)", p, "us per round trip");
    // What the records add over the JSON text they are stored as.
    const auto ratio = kvbench::spread(p.ratio);
    kvbench::Goals goals;
    goals.judge("video record round trip at most 1.5 x the same document's plain JSON round trip",
                kvbench::shown(ratio, 3), ratio.median <= 1.5);
    if (sink == 0) return 2;  // keeps the work from being optimised away
    return goals.exit_code();
}
