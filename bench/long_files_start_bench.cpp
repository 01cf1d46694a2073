// The start with long stored files, through the real processes on the
// offscreen platform: korvane to the first paint of its main window, and the
// GUI process's peak resident memory then, for
// - configurations of 100,000 keys: saved profiles as the program writes
//   them, after-run commands, keys the record does not know, and the
//   commands once more in a hand-edited form that the complete YAML reader
//   takes; goal: under 2 s and 200 MB each;
// - a 50 MB queue file of some 3,300 videos, every third finished. The start
//   must read it and, by design, write it back once; the goal is that the
//   window's own work with it costs less than that again, and that it holds
//   the videos no more than half as often again as that reading and writing
//   alone do (the records themselves are a few times the file): what the
//   start takes beyond the plain start at most 2 x, and its peak memory
//   beyond the plain start's at most 1.5 x, the file read and written in a
//   process of its own (measured in the same rounds);
// - a 50 MB configuration, past what is read: refused and told, with the
//   process ended, in no more time than the plain start takes to its window.
// Every figure is taken in rounds against the plain start (the usual small
// configuration, no queue) in the same round, in an order that turns.

#include <fmt/format.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "korvane/base/version.h"
#include "korvane/models/config.h"
#include "korvane/models/uuid.h"
#include "korvane/models/video.h"
#include "korvane/storage/kv_queue.h"
#include "korvane/storage/yaml_bridge.h"
#include "support/test_support.h"
#include "tarvik/subprocess.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr int keys = 100'000;
constexpr std::uintmax_t queue_bytes = 50'000'000;

std::string head() {
    return fmt::format("version: \"{}\"\nlanguage: eng\ndisable_version_check: true\n", korvane::version);
}

// The keys of every map in the value, nested ones too.
std::size_t keys_in(const korvane::ordered_json& v) {
    std::size_t n = v.is_object() ? v.size() : 0;
    if (v.is_structured())
        for (const auto& item : v) n += keys_in(item);
    return n;
}

std::string saved_profiles() {
    auto profile = korvane::records::load<korvane::Profile>(
        korvane::ordered_json::parse(kvtest::read_file(kvtest::fixtures_dir() / "records/profile.json")));
    profile.encoder = "HEVC (x265)";
    const korvane::ordered_json stored = korvane::records::dump(profile);
    const std::size_t count = (keys + keys_in(stored)) / (keys_in(stored) + 1);
    korvane::ordered_json profiles = korvane::ordered_json::object();
    for (std::size_t i = 0; i < count; ++i) profiles[fmt::format("Profile {}", i)] = stored;
    return head() + fmt::format("selected_profile: Profile {}\n", count / 2) +
           korvane::dump_yaml_entry("profiles", std::move(profiles), 0);
}

std::string after_run_commands(bool by_hand) {
    std::string out = (by_hand ? "# edited by hand\n" : "") + head() + "custom_after_run_scripts:\n";
    for (int i = 0; i < keys; ++i) out += fmt::format("  script {}: echo done, number {}\n", i * 7919 % keys, i);
    return out;
}

std::string unknown_keys() {
    std::string out = head() + "unknown_settings:\n";
    for (int i = 0; i < keys / 2; ++i) out += fmt::format("  u{}: a value of some length, number {}\n", i, i);
    for (int i = 0; i < keys / 2; ++i) out += fmt::format("u{}: {}\n", i, i);
    return out;
}

void write_queue(const fs::path& file) {
    const auto stored =
        korvane::ordered_json::parse(kvtest::read_file(kvtest::fixtures_dir() / "records/queued_video.json"));
    const auto video = [&](std::size_t i) {
        auto v = korvane::records::load<korvane::Video>(stored);
        v.uuid = korvane::uuid4();
        v.source = fmt::format("/videos/source {}.mkv", i);
        v.video_settings.output_path = fs::path(fmt::format("/videos/out {}.mkv", i));
        v.attachment_tracks.clear();
        v.status.complete = i % 3 == 0;
        return v;
    };
    korvane::save_queue(std::vector<korvane::Video>{video(0)}, file);
    const std::size_t count = queue_bytes / fs::file_size(file) + 1;
    std::vector<korvane::Video> queue;
    for (std::size_t i = 0; i < count; ++i) queue.push_back(video(i));
    korvane::save_queue(queue, file);
}

// The child's side: the queue file read and written back as the start does,
// the time it took and the peak memory it added, in megabytes.
int read_and_write(const fs::path& file, const fs::path& copy, const fs::path& work) {
    const double before = kvbench::status_mb(::getpid(), "VmHWM");
    std::size_t videos = 0;
    const double ms = kvbench::millis([&] {
        std::vector<std::shared_ptr<korvane::Video>> list;
        for (auto& v : korvane::get_queue(file)) list.push_back(std::make_shared<korvane::Video>(std::move(v)));
        korvane::save_queue(list, copy, std::optional<fs::path>(work));
        videos = list.size();
    });
    std::printf("%f %f %zu\n", ms, kvbench::status_mb(::getpid(), "VmHWM") - before, videos);
    return videos ? 0 : 1;
}

struct Start {
    double ms = 0;
    double gui_peak_mb = 0;
};

struct Case {
    std::string what;
    fs::path config;  // the configuration the start finds
    std::optional<fs::path> queue;
};

class Starts {
public:
    Starts() { fs::create_directories(queue_file().parent_path()); }

    // Starts korvane with the case's files and follows it to its window's
    // first paint; the drive answers the queue's question.
    Start start(const Case& c, int round) {
        prepare(c, round);
        const auto start = Clock::now();
        auto core = tarvik::subprocess::Child::spawn(options(round));
        const auto at = kvbench::painted_at(core, painted(round), err(round), "korvane with " + c.what, start);
        Start s;
        s.ms = std::chrono::duration<double, std::milli>(at - start).count();
        if (pid_t gui = kvbench::child_of(core.pid())) s.gui_peak_mb = kvbench::status_mb(gui, "VmHWM");
        core.send_signal(SIGINT);
        if (!core.wait_for(60s)) core.kill_tree();
        return s;
    }

    // A start that ends without a window: the time until the first process
    // has ended, and whether it told why.
    std::pair<double, bool> refused(const Case& c, int round, const std::string& told) {
        prepare(c, round);
        const auto start = Clock::now();
        auto core = tarvik::subprocess::Child::spawn(options(round));
        const auto code = core.wait_for(120s);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (!code) core.kill_tree();
        const std::string report = fs::exists(drive(round)) ? kvtest::read_file(drive(round)) : std::string();
        return {ms, code && report.find(told) != std::string::npos};
    }

private:
    kvtest::IsolatedHome home_;
    fs::path queue_file() const { return home_.data_home() / "Korvane/queue.yaml"; }
    fs::path painted(int round) const { return home_.root() / fmt::format("painted-{}", round); }
    fs::path err(int round) const { return home_.root() / fmt::format("err-{}.log", round); }
    fs::path drive(int round) const { return home_.root() / fmt::format("drive-{}.txt", round); }

    // The start finds the case's files as they were: every start writes both.
    void prepare(const Case& c, int round) {
        for (const fs::path& p : {painted(round), err(round), drive(round)}) fs::remove(p);
        fs::copy_file(c.config, home_.config_file(), fs::copy_options::overwrite_existing);
        fs::remove(queue_file());
        if (c.queue) fs::copy_file(*c.queue, queue_file());
    }
    tarvik::subprocess::SpawnOptions options(int round) const {
        tarvik::subprocess::SpawnOptions o;
        o.argv = {(kvbench::programs_dir() / "korvane").string()};
        o.in = tarvik::subprocess::Redirect::devnull();
        o.out = tarvik::subprocess::Redirect::devnull();
        o.err = tarvik::subprocess::Redirect::file(err(round));
        o.env_set = {{"QT_QPA_PLATFORM", "offscreen"},
                     {"KV_FIRST_PAINT", painted(round).string()},
                     {"KV_TEST_DRIVE", drive(round).string()}};
        return o;
    }
};

// The queue file read and written back in a process of its own: milliseconds, megabytes.
std::pair<double, double> alone(const fs::path& queue, const fs::path& dir) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const auto r =
        kvtest::run({self, "--read-and-write", queue.string(), (dir / "copy.yaml").string(), (dir / "work").string()});
    double ms = 0, mb = 0;
    std::size_t videos = 0;
    if (r.exit_code != 0 || std::sscanf(r.out.c_str(), "%lf %lf %zu", &ms, &mb, &videos) != 3)
        throw std::runtime_error("reading and writing the queue alone failed: " + r.err);
    return {ms, mb};
}

int measure() {
    kvbench::print_load("before");
    kvtest::TempDir inputs{"kvlong"};
    const auto input = [&](const std::string& name, const std::string& text) {
        kvtest::write_file(inputs / name, text);
        return inputs / name;
    };
    const fs::path plain_config = input("plain.yaml", head());
    const Case plain{"the plain start", plain_config, std::nullopt};
    const std::vector<Case> configs = {
        {"saved profiles", input("profiles.yaml", saved_profiles()), std::nullopt},
        {"after-run commands", input("commands.yaml", after_run_commands(false)), std::nullopt},
        {"keys the record does not know", input("unknown.yaml", unknown_keys()), std::nullopt},
        {"after-run commands edited by hand", input("by_hand.yaml", after_run_commands(true)), std::nullopt},
    };
    const fs::path queue = inputs / "queue.yaml";
    write_queue(queue);
    const Case long_queue{"a 50 MB queue file", plain_config, queue};
    fs::path outsized = inputs / "outsized.yaml";
    {
        std::string text = head() + "custom_after_run_scripts:\n";
        for (int i = 0; text.size() < queue_bytes; ++i) text += fmt::format("  s{}: echo a command, number {}\n", i, i);
        kvtest::write_file(outsized, text);
    }
    const Case outsized_config{"a 50 MB configuration", outsized, std::nullopt};
    for (const Case& c : configs)
        fmt::print("{}: {:.1f} MB\n", c.what, static_cast<double>(fs::file_size(c.config)) / 1e6);
    fmt::print("{}: {:.1f} MB\n", long_queue.what, static_cast<double>(fs::file_size(queue)) / 1e6);
    std::fflush(stdout);

    Starts starts;
    for (const Case* c : {&plain, &configs.front(), &long_queue}) starts.start(*c, -1);  // warm the caches

    std::vector<double> plain_ms, plain_mb, extra_ms, extra_mb, alone_ms, alone_mb, time_ratio, memory_ratio,
        refused_ms;
    std::map<std::string, std::vector<double>> config_ms, config_mb, queue_ms, queue_mb;
    bool told = true;
    const int steps = static_cast<int>(configs.size()) + 4;
    for (int round = 0; round < kvbench::min_pairs; ++round) {
        Start base, with_queue;
        std::pair<double, double> by_itself;
        for (int step = 0; step < steps; ++step) {
            const int which = (step + round) % steps;
            if (which < static_cast<int>(configs.size())) {
                const Start s = starts.start(configs[static_cast<std::size_t>(which)], round);
                config_ms[configs[static_cast<std::size_t>(which)].what].push_back(s.ms);
                config_mb[configs[static_cast<std::size_t>(which)].what].push_back(s.gui_peak_mb);
            } else if (which == steps - 4) {
                base = starts.start(plain, round);
            } else if (which == steps - 3) {
                with_queue = starts.start(long_queue, round);
            } else if (which == steps - 2) {
                by_itself = alone(queue, inputs.path());
            } else {
                const auto [ms, ok] = starts.refused(outsized_config, round, "dialog error: Could not load config file!");
                refused_ms.push_back(ms);
                told = told && ok;
            }
        }
        plain_ms.push_back(base.ms);
        plain_mb.push_back(base.gui_peak_mb);
        queue_ms["start"].push_back(with_queue.ms);
        queue_mb["peak"].push_back(with_queue.gui_peak_mb);
        extra_ms.push_back(with_queue.ms - base.ms);
        extra_mb.push_back(with_queue.gui_peak_mb - base.gui_peak_mb);
        alone_ms.push_back(by_itself.first);
        alone_mb.push_back(by_itself.second);
        time_ratio.push_back((with_queue.ms - base.ms) / by_itself.first);
        memory_ratio.push_back((with_queue.gui_peak_mb - base.gui_peak_mb) / by_itself.second);
    }
    kvbench::print_load("after");

    using kvbench::shown;
    using kvbench::spread;
    fmt::print("the plain start to its first paint: {} ms, GUI peak {} MB ({} rounds)\n", shown(spread(plain_ms), 0),
               shown(spread(plain_mb), 1), kvbench::min_pairs);
    kvbench::Goals goals;
    const auto plain_median = spread(plain_ms).median;
    for (const Case& c : configs) {
        const auto ms = spread(config_ms[c.what]), mb = spread(config_mb[c.what]);
        fmt::print("{}: {} ms, {:.2f} x the plain start, GUI peak {} MB\n", c.what, shown(ms, 0),
                   ms.median / plain_median, shown(mb, 1));
        goals.judge(fmt::format("100,000 keys of {}: start to the first window under 2 s", c.what), shown(ms, 0) + " ms",
                    ms.median < 2000);
        goals.judge(fmt::format("100,000 keys of {}: GUI peak under 200 MB", c.what), shown(mb, 1) + " MB",
                    mb.high < 200);
    }
    const double file_mb = static_cast<double>(fs::file_size(queue)) / 1e6;
    fmt::print("{}: {} ms, GUI peak {} MB ({:.1f} x the file)\n", long_queue.what, shown(spread(queue_ms["start"]), 0),
               shown(spread(queue_mb["peak"]), 1), spread(queue_mb["peak"]).median / file_mb);
    fmt::print("  beyond the plain start: {} ms, {} MB\n", shown(spread(extra_ms), 0), shown(spread(extra_mb), 1));
    fmt::print("  the file read and written alone: {} ms, {} MB\n", shown(spread(alone_ms), 0),
               shown(spread(alone_mb), 1));
    const auto time = spread(time_ratio), memory = spread(memory_ratio);
    goals.judge("a 50 MB queue: the start beyond the plain one at most 2 x reading and writing it alone",
                shown(time, 2) + " x", time.median <= 2);
    goals.judge("a 50 MB queue: GUI peak beyond the plain start's at most 1.5 x reading and writing it alone",
                shown(memory, 2) + " x", memory.median <= 1.5);
    const auto refused = spread(refused_ms);
    fmt::print("{}: refused and told, the process ended, in {} ms\n", outsized_config.what, shown(refused, 0));
    goals.judge("a 50 MB configuration: refused and told in no more time than the plain start to its window",
                shown(refused, 0) + " ms" + (told ? "" : ", NOT told every time"), told && refused.median <= plain_median);
    return goals.exit_code();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--read-and-write") {
        try {
            return read_and_write(argv[2], argv[3], argv[4]);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 2;
        }
    }
    try {
        return measure();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "long files start bench failed: %s\n", e.what());
        return 2;
    }
}
