// Long inputs read in time linear in their length: YAML maps on both readers,
// the configuration's long maps (after-run commands, saved profiles, keys the
// record does not know), a queue file's long maps, the refusal of aliases
// that expand without bound, and the path check of a long path. Each figure
// is the time at ten times the length over the time at one, in interleaved
// pairs; linear reading keeps it near 10, a search per entry near 100.

#include <fmt/format.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "korvane/storage/config_file.h"
#include "korvane/storage/kv_queue.h"
#include "korvane/storage/yaml_bridge.h"
#include "support/config_sandbox.h"
#include "support/test_support.h"
#include "tarvik/file_operations_paths.h"

namespace {

namespace fs = std::filesystem;

// Ten times the entries may take at most this many times as long.
constexpr double most_growth = 20;

// Entry i of n: all different, and out of their sorted order.
std::string name(const char* prefix, int i, int n) { return fmt::format("{}{}", prefix, static_cast<long long>(i) * 7919 % n); }

struct Growth {
    std::string what;
    std::function<void(int)> prepare;  // makes the input of this length
    std::function<void()> run;         // reads the prepared input
    int small;
};

// The time of a run at ten times the length over the time at one, in pairs
// whose order turns, so a change in the machine's load hits both alike.
kvbench::Spread growth(const Growth& g) {
    std::vector<double> ratios;
    for (int pair = 0; pair < kvbench::min_pairs; ++pair) {
        double at[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            const int which = (pair + k) % 2;
            g.prepare(which ? g.small * 10 : g.small);
            at[which] = kvbench::millis(g.run);
        }
        ratios.push_back(at[1] / at[0]);
    }
    return kvbench::spread(ratios);
}

std::string long_yaml_map(int keys, bool by_hand) {
    std::string out = by_hand ? "# edited by hand\nsettings:\n" : "settings:\n";
    for (int i = 0; i < keys; ++i) out += fmt::format("  {}: \"a value of some length, entry {}\"\n", name("k", i, keys), i);
    return out;
}

}  // namespace

int main() {
    try {
        kvbench::print_load("before");
        std::size_t sink = 0;
        std::vector<Growth> cases;

        std::string text;
        for (const bool by_hand : {false, true})
            cases.push_back({fmt::format("a YAML map read by the {} reader", by_hand ? "complete" : "fast"),
                             [&, by_hand](int n) { text = long_yaml_map(n, by_hand); },
                             [&] { sink += korvane::parse_yaml(text)["settings"].size(); }, 10'000});

        kvtest::ConfigSandbox box;
        const korvane::ConfigFile file = box.file();
        const korvane::Config fresh = file.defaults();
        const auto config_case = [&](const char* what, int small, std::function<std::string(int)> lines) {
            cases.push_back({std::string("the configuration's ") + what,
                             [&box, lines](int n) { box.write_config(lines(n)); },
                             [&] {
                                 korvane::Config c = fresh;
                                 file.load(c);
                                 sink += c.profiles.size();
                             },
                             small});
        };
        config_case("after-run commands", 10'000, [](int n) {
            std::string out = "custom_after_run_scripts:\n";
            for (int i = 0; i < n; ++i) out += fmt::format("  {}: echo done, number {}\n", name("s", i, n), i);
            return out;
        });
        config_case("saved profiles", 2'000, [](int n) {
            std::string out = "profiles:\n";
            for (int i = 0; i < n; ++i) out += fmt::format("  {}:\n    profile_version: 2\n", name("p", i, n));
            return out;
        });
        config_case("unknown keys", 10'000, [](int n) {
            std::string out = "unknown_settings:\n";
            for (int i = 0; i < n; ++i) out += fmt::format("  {}: a value of some length, number {}\n", name("u", i, n), i);
            for (int i = 0; i < n; ++i) out += fmt::format("{}: {}\n", name("u", i, n), i);
            return out;
        });

        kvtest::IsolatedHome home;
        const fs::path queue_file = home.root() / "queue.yaml";
        for (const bool by_hand : {false, true})
            cases.push_back({fmt::format("a queue file's long maps ({})", by_hand ? "edited by hand" : "as written"),
                             [&, by_hand](int n) {
                                 korvane::Video v = kvbench::probed_film();
                                 v.video_settings.video_encoder_settings = korvane::AnySettings(korvane::x265Settings{});
                                 for (int i = 0; i < n; ++i) v.audio_tracks[0].dispositions.append_new(name("d", i, n), i % 2 == 0);
                                 korvane::save_queue(std::vector<korvane::Video>{v}, queue_file);
                                 std::string queue = (by_hand ? "# edited by hand\n" : "") + kvtest::read_file(queue_file) + "notes:\n";
                                 for (int i = 0; i < n; ++i) queue += fmt::format("  {}: a note of some length, number {}\n", name("d", i, n), i);
                                 kvtest::write_file(queue_file, queue);
                             },
                             [&] { sink += korvane::get_queue(queue_file).size(); }, 10'000});

        std::string path;
        cases.push_back({"the check of a long path",
                         [&](int n) {
                             path.clear();
                             for (int i = 0; i < n; ++i) path += "/a";
                             path += "\xf0\x9f\x98\x80";
                         },
                         [&] { sink += tarvik::is_valid_path(path, tarvik::Platform::Linux); }, 50'000});

        kvbench::Goals goals;
        for (const Growth& g : cases) {
            const kvbench::Spread s = growth(g);
            goals.judge(fmt::format("{}: ten times the entries take at most {} x as long", g.what, most_growth),
                        kvbench::shown(s, 1) + " x", s.median <= most_growth);
        }

        // Aliases that expand without bound are refused before anything is
        // built: met before 5 MB of plain values, at once; met after them, in
        // about the time the plain values take to read.
        std::string padding = "padding:\n";
        while (padding.size() < 5'000'000)
            padding += fmt::format("  - \"a plain value of some length, number {}\"\n", padding.size());
        std::string laughs = "a: &a [\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\"]\n";
        for (char c = 'b'; c <= 'i'; ++c)
            laughs += fmt::format("{0}: &{0} [*{1},*{1},*{1},*{1},*{1},*{1},*{1},*{1},*{1}]\n", c, static_cast<char>(c - 1));
        const auto refused = [&](const std::string& hostile) {
            return [&, hostile] {
                return kvbench::millis([&] {
                    try {
                        korvane::parse_yaml(hostile);
                    } catch (const korvane::YamlError&) {
                        ++sink;
                    }
                });
            };
        };
        const auto plain = [&] { return kvbench::millis([&] { sink += korvane::yaml_detail::read_full(padding).size(); }); };
        const auto first = kvbench::paired(kvbench::min_pairs, refused(laughs + padding), plain);
        const auto after = kvbench::paired(kvbench::min_pairs, refused(padding + laughs), plain);
        kvbench::print_paired("refusing aliases met first", "reading the 5 MB of plain values", first, "ms", 1);
        kvbench::print_paired("refusing aliases met after them", "reading the 5 MB of plain values", after, "ms", 1);
        const auto at_once = kvbench::spread(first.ratio), in_step = kvbench::spread(after.ratio);
        goals.judge("aliases met first are refused in at most a tenth of the plain values' read",
                    kvbench::shown(at_once, 3) + " x", at_once.median <= 0.1);
        goals.judge("aliases met after 5 MB are refused in at most 2 x the plain values' read",
                    kvbench::shown(in_step, 3) + " x", in_step.median <= 2);
        kvbench::print_load("after");
        if (sink == 0) return 2;
        return goals.exit_code();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "long inputs bench failed: %s\n", e.what());
        return 2;
    }
}
