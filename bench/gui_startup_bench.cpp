// GUI start-up: the wall time from starting korvane to the first paint of its
// main window (real FFmpeg), against running the start-up tasks' tools
// directly in the same round; and the GUI process's peak resident memory then.
// Measured on a virtual X server with the xcb platform, as a desktop shows the
// window, and with the offscreen platform as a second figure.
//
// Run plainly it starts itself again under xvfb-run, so every round shares one
// X server and nothing of the desktop it was started from.
#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "korvane/base/version.h"
#include "support/test_support.h"
#include "tarvik/subprocess.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr int rounds = 12;
const char* const platforms[] = {"xcb", "offscreen"};

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The first child of `parent` (the GUI process of a core).
pid_t child_of(pid_t parent) {
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = kvtest::read_file(e.path() / "stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        if (rest >> state >> ppid && ppid == parent) return std::stoi(name);
    }
    return 0;
}

// Peak resident set size in megabytes.
double peak_rss_mb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

struct Start {
    double ms = 0;
    double rss_mb = 0;
};

// Starts korvane on `platform` and follows it to the first paint of its main
// window, which the GUI process reports with its monotonic clock.
Start start_once(const kvtest::IsolatedHome& home, const std::string& platform, int round) {
    const fs::path err = home.root() / fmt::format("err-{}-{}.log", platform, round);
    const fs::path painted = home.root() / fmt::format("painted-{}-{}", platform, round);
    tarvik::subprocess::SpawnOptions options;
    options.argv = {(kvtest::binary_dir() / "korvane").string()};
    options.in = tarvik::subprocess::Redirect::devnull();
    options.out = tarvik::subprocess::Redirect::devnull();
    options.err = tarvik::subprocess::Redirect::file(err);
    options.env_set = {{"QT_QPA_PLATFORM", platform}, {"KV_FIRST_PAINT", painted.string()}};
    const auto start = Clock::now();
    auto core = tarvik::subprocess::Child::spawn(options);
    std::string stamp;
    while (true) {
        stamp = fs::exists(painted) ? kvtest::read_file(painted) : std::string();
        if (stamp.ends_with('\n')) break;
        if (!core.alive() || ms_since(start) > 60000) {
            core.kill_tree();
            throw std::runtime_error(fmt::format("korvane did not paint its main window on {}:\n{}", platform,
                                                 kvtest::read_file(err)));
        }
        std::this_thread::sleep_for(1ms);
    }
    const Clock::time_point at{std::chrono::nanoseconds(std::stoll(stamp))};
    Start s;
    s.ms = std::chrono::duration<double, std::milli>(at - start).count();
    if (pid_t gui = child_of(core.pid())) s.rss_mb = peak_rss_mb(gui);
    core.send_signal(SIGINT);
    if (!core.wait_for(30s)) core.kill_tree();
    return s;
}

int measure() {
    kvtest::IsolatedHome home;
    kvtest::write_file(home.config_file(), "version: \"" + std::string(korvane::version) +
                                               "\"\nlanguage: eng\ndisable_version_check: true\n");
    const std::vector<std::vector<std::string>> tools = {
        {"ffmpeg", "-version"},
        {"ffprobe", "-version"},
        {"ffmpeg", "-hide_banner", "-encoders"},
        {"ffmpeg", "-hide_banner", "-loglevel", "error", "-init_hw_device", "opencl:0.0", "-h"},
    };
    auto run_tools = [&] {
        const auto start = Clock::now();
        for (const auto& argv : tools) tarvik::subprocess::run(argv);
        return ms_since(start);
    };
    run_tools();
    for (const char* platform : platforms) start_once(home, platform, -1);  // warm the caches

    std::vector<double> tool_ms;
    std::map<std::string, std::vector<double>> start_ms, over_ms, rss;
    // Each round runs the tools and both starts, in an order that turns, so a
    // change in the machine's load hits all alike.
    for (int round = 0; round < rounds; ++round) {
        double tools_now = 0;
        std::map<std::string, Start> got;
        for (int step = 0; step < 3; ++step) {
            const int which = (step + round) % 3;
            if (which == 2) tools_now = run_tools();
            else got[platforms[which]] = start_once(home, platforms[which], round);
        }
        tool_ms.push_back(tools_now);
        for (const auto& [platform, s] : got) {
            start_ms[platform].push_back(s.ms);
            over_ms[platform].push_back(s.ms - tools_now);
            rss[platform].push_back(s.rss_mb);
        }
    }
    fmt::print("anchor: the start-up tasks' tools run directly: {} ms\n", kvbench::shown(kvbench::spread(tool_ms), 1));
    for (const char* platform : platforms)
        fmt::print("{}: korvane to the main window's first paint {} ms, {} ms over the tools, peak RSS {} MB "
                   "({} rounds)\n",
                   platform, kvbench::shown(kvbench::spread(start_ms[platform]), 1),
                   kvbench::shown(kvbench::spread(over_ms[platform]), 1),
                   kvbench::shown(kvbench::spread(rss[platform]), 1), rounds);
    kvbench::Goals goals;
    for (const char* platform : platforms) {
        const auto over = kvbench::spread(over_ms[platform]);
        goals.judge(fmt::format("{}: start to the main window's first paint under 500 ms over the tools", platform),
                    kvbench::shown(over, 1) + " ms", over.median < 500);
        const auto peak = kvbench::spread(rss[platform]);
        goals.judge(fmt::format("{}: GUI process peak RSS after start-up under 120 MB", platform),
                    kvbench::shown(peak, 1) + " MB", peak.high < 120);
    }
    return goals.exit_code();
}

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* under_xvfb = "KV_BENCH_UNDER_XVFB";
    if (!std::getenv(under_xvfb)) {
        ::setenv(under_xvfb, "1", 1);
        std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                                   const_cast<char*>("-screen 0 1920x1080x24")};
        std::string self = fs::read_symlink("/proc/self/exe").string();
        args.push_back(self.data());
        for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execvp("xvfb-run", args.data());
        std::fprintf(stderr, "could not start xvfb-run (scripts/install-deps installs it)\n");
        return 2;
    }
    try {
        return measure();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "GUI start-up bench failed: %s\n", e.what());
        return 2;
    }
}
