// save_queue and get_queue of 1,000 and of 10,000 probed videos (full probe
// results, x265 settings, tracks, a cover each), against nlohmann's own JSON
// dump and parse of the same records measured in the same run; and how the
// time per video grows from the one size to the other.

#include <fstream>
#include <vector>

#include "bench_support.h"
#include "korvane/models/uuid.h"
#include "korvane/storage/kv_queue.h"
#include "korvane/storage/yaml_bridge.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Time per video at 10,000 over that at 1,000: linear growth keeps it near 1.
constexpr double most_growth = 1.5;

struct Sizes {
    kvbench::Paired saves, gets;
};

// Both measures for a queue of `videos`, each in pairs with its JSON anchor.
Sizes measure(int videos, const kvtest::IsolatedHome& home, std::size_t& sink, bool with_readers) {
    const fs::path work = home.workdir();
    const fs::path queue_file = home.root() / "queue.yaml";
    const fs::path json_file = home.root() / "queue.json";
    const fs::path cover = home.root() / "cover.jpg";
    kvtest::write_file(cover, std::string(20000, 'c'));

    const auto stored = korvane::ordered_json::parse(
        kvtest::read_file(kvtest::fixtures_dir() / "records/queued_video.json"));
    std::vector<korvane::Video> queue;
    for (int i = 0; i < videos; ++i) {
        auto v = korvane::records::load<korvane::Video>(stored);
        v.uuid = korvane::uuid4();
        v.source = "/videos/source " + std::to_string(i) + ".mkv";
        // One in ten holds a byte that is not UTF-8, as Linux path names may.
        if (i % 10 == 0) v.source = "/videos/caf\xe9 " + std::to_string(i) + ".mkv";
        v.attachment_tracks.at(0).file_path = cover;
        queue.push_back(std::move(v));
    }

    // The anchor: the same records through nlohmann's JSON text, to and from a file.
    auto json_save = [&] {
        korvane::ordered_json doc = {{"queue", korvane::ordered_json::array()}};
        for (const auto& v : queue) doc["queue"].push_back(korvane::records::dump(v));
        std::ofstream(json_file) << doc.dump(-1, ' ', false, korvane::ordered_json::error_handler_t::replace);
    };
    auto json_get = [&] {
        const auto doc = korvane::ordered_json::parse(kvtest::read_file(json_file));
        std::vector<korvane::Video> back;
        for (const auto& v : doc["queue"]) back.push_back(korvane::records::load<korvane::Video>(v));
        sink += back.size();
    };
    Sizes s;
    s.saves = kvbench::paired(
        kvbench::min_pairs, [&] { return kvbench::millis([&] { korvane::save_queue(queue, queue_file, work); }); },
        [&] { return kvbench::millis(json_save); });
    s.gets = kvbench::paired(
        kvbench::min_pairs, [&] { return kvbench::millis([&] { sink += korvane::get_queue(queue_file).size(); }); },
        [&] { return kvbench::millis(json_get); });

    const std::string text = kvtest::read_file(queue_file);
    fmt::print("queue of {} videos, {:.1f} MB of YAML, a tenth of the sources not UTF-8\n", videos,
               static_cast<double>(text.size()) / 1e6);
    kvbench::print_paired("save_queue", "same records as JSON, saved", s.saves, "ms", 0);
    kvbench::print_paired("get_queue", "same records as JSON, loaded", s.gets, "ms", 0);
    if (with_readers) {
        // Where get_queue's time would go through the complete YAML reader alone.
        if (!korvane::yaml_detail::read_block_form(text)) throw std::runtime_error("the fast reader refused the queue file");
        const auto readers = kvbench::paired(
            kvbench::min_pairs,
            [&] { return kvbench::millis([&] { sink += korvane::yaml_detail::read_block_form(text)->size(); }); },
            [&] { return kvbench::millis([&] { sink += korvane::yaml_detail::read_full(text).size(); }); });
        kvbench::print_paired("fast YAML reader", "complete YAML reader", readers, "ms", 0);
    }
    return s;
}

}  // namespace

int main() {
    try {
        kvtest::IsolatedHome home;
        std::size_t sink = 0;
        const Sizes small = measure(1000, home, sink, true);
        const Sizes large = measure(10000, home, sink, false);

        kvbench::Goals goals;
        const auto save = kvbench::spread(small.saves.figure), get = kvbench::spread(small.gets.figure);
        goals.judge("save_queue of 1,000 videos under 1000 ms", kvbench::shown(save, 0) + " ms", save.median < 1000);
        goals.judge("get_queue of 1,000 videos under 1000 ms", kvbench::shown(get, 0) + " ms", get.median < 1000);
        // Growth: the median time per video of the large queue over the small one's.
        auto growth = [](const kvbench::Paired& a, const kvbench::Paired& b) {
            return (kvbench::spread(b.figure).median / 10000) / (kvbench::spread(a.figure).median / 1000);
        };
        const double save_growth = growth(small.saves, large.saves), get_growth = growth(small.gets, large.gets);
        goals.judge(fmt::format("save_queue grows linearly: time per video at 10,000 at most {} x that at 1,000",
                                most_growth),
                    fmt::format("{:.3f} ms against {:.3f} ms per video, {:.2f} x",
                                kvbench::spread(large.saves.figure).median / 10000, save.median / 1000, save_growth),
                    save_growth <= most_growth);
        goals.judge(fmt::format("get_queue grows linearly: time per video at 10,000 at most {} x that at 1,000",
                                most_growth),
                    fmt::format("{:.3f} ms against {:.3f} ms per video, {:.2f} x",
                                kvbench::spread(large.gets.figure).median / 10000, get.median / 1000, get_growth),
                    get_growth <= most_growth);
        if (sink == 0) return 2;
        return goals.exit_code();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "queue bench failed: %s\n", e.what());
        return 2;
    }
}
