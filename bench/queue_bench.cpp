// save_queue and get_queue of 1,000 probed videos (full probe results, x265
// settings, tracks, a cover each), against nlohmann's own JSON dump and parse
// of the same records measured in the same run.

#include <fstream>
#include <vector>

#include "bench_support.h"
#include "korvane/models/uuid.h"
#include "korvane/storage/kv_queue.h"
#include "korvane/storage/yaml_bridge.h"
#include "support/test_support.h"

namespace {
constexpr int videos = 1000;
}  // namespace

int main() {
    namespace fs = std::filesystem;
    kvtest::IsolatedHome home;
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
    std::size_t sink = 0;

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
    const auto saves = kvbench::paired(
        kvbench::min_pairs, [&] { return kvbench::millis([&] { korvane::save_queue(queue, queue_file, work); }); },
        [&] { return kvbench::millis(json_save); });
    const auto gets = kvbench::paired(
        kvbench::min_pairs, [&] { return kvbench::millis([&] { sink += korvane::get_queue(queue_file).size(); }); },
        [&] { return kvbench::millis(json_get); });

    // Where get_queue's time would go through the complete YAML reader alone.
    const std::string text = kvtest::read_file(queue_file);
    if (!korvane::yaml_detail::read_block_form(text)) {
        fmt::print("the fast reader refused the queue file\n");
        return 1;
    }
    const auto readers = kvbench::paired(
        kvbench::min_pairs,
        [&] { return kvbench::millis([&] { sink += korvane::yaml_detail::read_block_form(text)->size(); }); },
        [&] { return kvbench::millis([&] { sink += korvane::yaml_detail::read_full(text).size(); }); });

    fmt::print("queue of {} videos, {:.1f} MB of YAML, a tenth of the sources not UTF-8\n", videos,
               static_cast<double>(text.size()) / 1e6);
    kvbench::print_paired("save_queue", "same records as JSON, saved", saves, "ms", 0);
    kvbench::print_paired("get_queue", "same records as JSON, loaded", gets, "ms", 0);
    kvbench::print_paired("fast YAML reader", "complete YAML reader", readers, "ms", 0);
    const double save = kvbench::spread(saves.figure).median, get = kvbench::spread(gets.figure).median;
    fmt::print("save_queue: {:.3f} ms per video (goal < 1000 ms in all) {}\n", save / videos,
               kvbench::verdict(save < 1000));
    fmt::print("get_queue: {:.3f} ms per video (goal < 1000 ms in all) {}\n", get / videos, kvbench::verdict(get < 1000));
    return sink == 0;
}
