// save_queue and get_queue of 1,000 probed videos (full probe results, x265
// settings, tracks, a cover each), against nlohmann's own JSON dump and parse
// of the same records measured in the same run.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <vector>

#include "korvane/models/uuid.h"
#include "korvane/storage/kv_queue.h"
#include "korvane/storage/yaml_bridge.h"
#include "support/test_support.h"

namespace {

constexpr int videos = 1000;
constexpr int rounds = 5;

// Median of `rounds` runs, in milliseconds.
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
        v.attachment_tracks.at(0).file_path = cover;
        queue.push_back(std::move(v));
    }
    std::size_t sink = 0;

    const double save = median_ms([&] { korvane::save_queue(queue, queue_file, work); });
    const double get = median_ms([&] { sink += korvane::get_queue(queue_file).size(); });

    // The anchor: the same records through nlohmann's JSON text, to and from a file.
    korvane::ordered_json list = korvane::ordered_json::array();
    for (const auto& v : queue) list.push_back(korvane::records::dump(v));
    const double json_save = median_ms([&] {
        korvane::ordered_json doc = {{"queue", korvane::ordered_json::array()}};
        for (const auto& v : queue) doc["queue"].push_back(korvane::records::dump(v));
        std::ofstream(json_file) << doc.dump();
    });
    const double json_get = median_ms([&] {
        const auto doc = korvane::ordered_json::parse(kvtest::read_file(json_file));
        std::vector<korvane::Video> back;
        for (const auto& v : doc["queue"]) back.push_back(korvane::records::load<korvane::Video>(v));
        sink += back.size();
    });

    // Where get_queue's time would go through the complete YAML reader alone.
    const std::string text = kvtest::read_file(queue_file);
    const double full_reader = median_ms([&] { sink += korvane::yaml_detail::read_full(text).size(); });
    const double block_reader = median_ms([&] { sink += korvane::yaml_detail::read_block_form(text)->size(); });
    const double emitter = median_ms([&] { sink += korvane::dump_yaml({{"queue", list}}).size(); });

    std::printf("queue of %d videos, %.1f MB of YAML\n", videos, static_cast<double>(text.size()) / 1e6);
    std::printf("save_queue: %.0f ms, %.3f ms per video (goal < 1000 ms)\n", save, save / videos);
    std::printf("get_queue:  %.0f ms, %.3f ms per video (goal < 1000 ms)\n", get, get / videos);
    std::printf("same records as JSON: save %.0f ms, load %.0f ms\n", json_save, json_get);
    std::printf("save_queue / JSON save: %.3f\n", save / json_save);
    std::printf("get_queue / JSON load:  %.3f\n", get / json_get);
    std::printf("YAML text alone: block writer %.0f ms, block reader %.0f ms, complete reader %.0f ms\n", emitter,
                block_reader, full_reader);
    return sink == 0;
}
