// The start with stored queues of every shape the read limit lets through,
// through the real processes on the offscreen platform: korvane to the first
// paint of its main window, and the GUI process's peak resident memory then.
// - A realistic queue: 45 MB of 2,901 probed videos, every third finished.
//   Goal: under 2 s and 200 MB, and the start beyond the plain start (the
//   usual small configuration, no queue) at most 3 x reading the file alone
//   in a process of its own (measured in the same rounds).
// - Hostile queues: tiny videos by the thousand (each only its source), at
//   the most videos a queue may hold, one past it, 49,932 in 5 MB and
//   498,000 in 52 MB; and one video of 100,000 keys its records do not know.
//   Goal: each under 2 s and 300 MB; those past the most are refused and told.
// Every figure is taken in rounds against the plain start in the same round,
// in an order that turns.

#include <fmt/format.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "korvane/base/stored_files.h"
#include "korvane/base/version.h"
#include "korvane/models/uuid.h"
#include "korvane/models/video.h"
#include "korvane/storage/kv_queue.h"
#include "support/test_support.h"
#include "tarvik/subprocess.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t realistic_videos = 2'901;
constexpr double most_ratio = 3;

std::string config_text() {
    return fmt::format("version: \"{}\"\nlanguage: eng\ndisable_version_check: true\n", korvane::version);
}

void write_realistic(const fs::path& file) {
    const auto stored =
        korvane::ordered_json::parse(kvtest::read_file(kvtest::fixtures_dir() / "records/queued_video.json"));
    std::vector<korvane::Video> queue;
    for (std::size_t i = 0; i < realistic_videos; ++i) {
        auto v = korvane::records::load<korvane::Video>(stored);
        v.uuid = korvane::uuid4();
        v.source = fmt::format("/videos/source {}.mkv", i);
        v.video_settings.output_path = fs::path(fmt::format("/videos/out {}.mkv", i));
        v.attachment_tracks.clear();
        v.status.complete = i % 3 == 0;
        queue.push_back(std::move(v));
    }
    korvane::save_queue(queue, file);
}

// Videos of nothing but a source, as a hand-made or runaway file holds them.
std::string tiny_videos(std::size_t count) {
    std::string text = "queue:\n";
    // Some 100 bytes a video, as in the files this was seen with.
    for (std::size_t i = 0; i < count; ++i)
        text += fmt::format("  - source: /videos/recordings from the family archive, second disk, scanned in 2019/"
                            "clip {:06}.mkv\n",
                            i);
    return text;
}

std::string unknown_keys(std::size_t keys) {
    std::string text = "queue:\n  - source: /videos/clip.mkv\n";
    for (std::size_t i = 0; i < keys; ++i) text += fmt::format("    key{}: a value the records do not know\n", i);
    return text;
}

// The child's side: the queue file read as the start reads it, the time it
// took and the peak memory it added, in megabytes.
int read_alone(const fs::path& file) {
    const double before = kvbench::status_mb(::getpid(), "VmHWM");
    std::size_t videos = 0;
    const double ms = kvbench::millis([&] { videos = korvane::get_queue(file).size(); });
    std::printf("%f %f %zu\n", ms, kvbench::status_mb(::getpid(), "VmHWM") - before, videos);
    return videos ? 0 : 1;
}

std::pair<double, double> alone(const fs::path& queue) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const auto r = kvtest::run({self, "--read", queue.string()});
    double ms = 0, mb = 0;
    std::size_t videos = 0;
    if (r.exit_code != 0 || std::sscanf(r.out.c_str(), "%lf %lf %zu", &ms, &mb, &videos) != 3)
        throw std::runtime_error("reading the queue alone failed: " + r.err);
    return {ms, mb};
}

struct Start {
    double ms = 0;
    double gui_peak_mb = 0;
    std::string report;  // what the drive saw of the dialogs
};

class Starts {
public:
    explicit Starts(fs::path config) : config_(std::move(config)) {
        fs::create_directories(queue_file().parent_path());
    }

    Start start(const std::optional<fs::path>& queue, const std::string& what, int round) {
        for (const fs::path& p : {painted(round), err(round), drive(round)}) fs::remove(p);
        fs::copy_file(config_, home_.config_file(), fs::copy_options::overwrite_existing);
        // The copies a refused queue leaves beside it would pile up.
        for (const auto& e : fs::directory_iterator(queue_file().parent_path())) fs::remove_all(e.path());
        if (queue) fs::copy_file(*queue, queue_file());
        tarvik::subprocess::SpawnOptions o;
        o.argv = {(kvbench::programs_dir() / "korvane").string()};
        o.in = tarvik::subprocess::Redirect::devnull();
        o.out = tarvik::subprocess::Redirect::devnull();
        o.err = tarvik::subprocess::Redirect::file(err(round));
        o.env_set = {{"QT_QPA_PLATFORM", "offscreen"},
                     {"KV_FIRST_PAINT", painted(round).string()},
                     {"KV_TEST_DRIVE", drive(round).string()}};
        const auto start = Clock::now();
        auto core = tarvik::subprocess::Child::spawn(o);
        const auto at = kvbench::painted_at(core, painted(round), err(round), "korvane with " + what, start);
        Start s;
        s.ms = std::chrono::duration<double, std::milli>(at - start).count();
        if (pid_t gui = kvbench::child_of(core.pid())) s.gui_peak_mb = kvbench::status_mb(gui, "VmHWM");
        core.send_signal(SIGINT);
        if (!core.wait_for(60s)) core.kill_tree();
        s.report = fs::exists(drive(round)) ? kvtest::read_file(drive(round)) : std::string();
        return s;
    }

private:
    kvtest::IsolatedHome home_;
    fs::path config_;
    fs::path queue_file() const { return home_.data_home() / "Korvane/queue.yaml"; }
    fs::path painted(int round) const { return home_.root() / fmt::format("painted-{}", round); }
    fs::path err(int round) const { return home_.root() / fmt::format("err-{}.log", round); }
    fs::path drive(int round) const { return home_.root() / fmt::format("drive-{}.txt", round); }
};

struct Hostile {
    std::string what;
    fs::path file;
    bool refused;  // must be refused and told
};

int measure() {
    kvbench::print_load("before");
    kvtest::TempDir inputs{"kvshapes"};
    const auto input = [&](const std::string& name, const std::string& text) {
        kvtest::write_file(inputs / name, text);
        return inputs / name;
    };
    const fs::path config = input("config.yaml", config_text());
    const fs::path realistic = inputs / "realistic.yaml";
    write_realistic(realistic);
    const std::size_t most = korvane::most_queued_videos;
    const std::vector<Hostile> hostile = {
        {fmt::format("{} tiny videos, the most read", most), input("most.yaml", tiny_videos(most)), false},
        {fmt::format("{} tiny videos, one past the most", most + 1), input("past.yaml", tiny_videos(most + 1)), true},
        {"49,932 tiny videos", input("five.yaml", tiny_videos(49'932)), true},
        {"498,000 tiny videos", input("many.yaml", tiny_videos(498'000)), true},
        {"a video of 100,000 unknown keys", input("keys.yaml", unknown_keys(100'000)), false},
    };
    fmt::print("the realistic queue: {} videos, {:.1f} MB\n", realistic_videos,
               static_cast<double>(fs::file_size(realistic)) / 1e6);
    for (const Hostile& h : hostile)
        fmt::print("{}: {:.1f} MB\n", h.what, static_cast<double>(fs::file_size(h.file)) / 1e6);
    std::fflush(stdout);

    Starts starts(config);
    starts.start(std::nullopt, "no queue", -1);  // warm the caches
    starts.start(realistic, "the realistic queue", -1);

    std::vector<double> plain_ms, plain_mb, real_ms, real_mb, alone_ms, alone_mb, ratio;
    std::map<std::string, std::vector<double>> hostile_ms, hostile_mb, hostile_beyond;
    std::map<std::string, bool> told;
    const int steps = static_cast<int>(hostile.size()) + 3;
    for (int round = 0; round < kvbench::min_pairs; ++round) {
        Start base, real;
        std::pair<double, double> read;
        std::map<std::string, double> round_ms;
        for (int step = 0; step < steps; ++step) {
            const int which = (step + round) % steps;
            if (which < static_cast<int>(hostile.size())) {
                const Hostile& h = hostile[static_cast<std::size_t>(which)];
                const Start s = starts.start(h.file, h.what, round);
                hostile_ms[h.what].push_back(s.ms);
                round_ms[h.what] = s.ms;
                hostile_mb[h.what].push_back(s.gui_peak_mb);
                const bool said = s.report.find("dialog error: The saved queue could not be read") != std::string::npos;
                told.try_emplace(h.what, true);
                told[h.what] = told[h.what] && said == h.refused;
            } else if (which == steps - 3) {
                base = starts.start(std::nullopt, "no queue", round);
            } else if (which == steps - 2) {
                real = starts.start(realistic, "the realistic queue", round);
            } else {
                read = alone(realistic);
            }
        }
        plain_ms.push_back(base.ms);
        plain_mb.push_back(base.gui_peak_mb);
        real_ms.push_back(real.ms);
        real_mb.push_back(real.gui_peak_mb);
        alone_ms.push_back(read.first);
        alone_mb.push_back(read.second);
        ratio.push_back((real.ms - base.ms) / read.first);
        for (const auto& [what, ms] : round_ms) hostile_beyond[what].push_back(ms - base.ms);
    }
    kvbench::print_load("after");

    using kvbench::shown;
    using kvbench::spread;
    kvbench::Goals goals;
    fmt::print("the plain start to its first paint: {} ms, GUI peak {} MB ({} rounds)\n", shown(spread(plain_ms), 0),
               shown(spread(plain_mb), 1), kvbench::min_pairs);
    fmt::print("the realistic queue read alone: {} ms, {} MB\n", shown(spread(alone_ms), 0),
               shown(spread(alone_mb), 1));
    const auto rms = spread(real_ms), rmb = spread(real_mb), r = spread(ratio);
    fmt::print("the realistic queue: {} ms, GUI peak {} MB\n", shown(rms, 0), shown(rmb, 1));
    goals.judge("a 45 MB queue of 2,901 videos: start to the first window under 2 s", shown(rms, 0) + " ms",
                rms.median < 2000);
    goals.judge("a 45 MB queue of 2,901 videos: GUI peak under 200 MB", shown(rmb, 1) + " MB", rmb.median < 200);
    goals.judge(fmt::format("a 45 MB queue of 2,901 videos: the start beyond the plain one at most {:.0f} x "
                            "reading the file alone",
                            most_ratio),
                shown(r, 2) + " x", r.median <= most_ratio);
    for (const Hostile& h : hostile) {
        const auto ms = spread(hostile_ms[h.what]), mb = spread(hostile_mb[h.what]);
        fmt::print("{}: {} ms ({} ms beyond the plain start), GUI peak {} MB{}\n", h.what, shown(ms, 0),
                   shown(spread(hostile_beyond[h.what]), 0), shown(mb, 1), h.refused ? ", refused and told" : "");
        goals.judge(fmt::format("{}: start under 2 s and GUI peak under 300 MB{}", h.what,
                                h.refused ? ", refused and told" : ", loaded without a refusal"),
                    fmt::format("{} ms, {} MB{}", shown(ms, 0), shown(mb, 1), told[h.what] ? "" : ", NOT as told"),
                    ms.median < 2000 && mb.high < 300 && told[h.what]);
    }
    return goals.exit_code();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--read") {
        try {
            return read_alone(argv[2]);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 2;
        }
    }
    try {
        return measure();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "queue shapes start bench failed: %s\n", e.what());
        return 2;
    }
}
