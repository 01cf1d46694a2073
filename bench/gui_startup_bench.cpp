// GUI start-up: the wall time from starting korvane to the first paint of its
// main window (the window mapped and drawn; real FFmpeg), against a bare Qt
// Widgets window shown on the same display plus the start-up tasks' tools run
// directly, all in the same round; the GUI process's peak resident memory
// then, and the first process's resident memory once it is idle beside the
// GUI. Measured on a virtual X server with the xcb platform, as a desktop
// shows the window; the offscreen platform gives a second figure.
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

// The processor time a process has used, in clock ticks.
long long cpu_ticks(pid_t pid) {
    const std::string stat = kvtest::read_file("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoll(field);
        if (i == 15) stime = std::stoll(field);
    }
    return utime + stime;
}

// The resident memory of a process once it has used no processor time for
// a while (at most a few seconds of waiting).
double idle_rss_mb(pid_t pid) {
    const auto until = Clock::now() + 5s;
    long long last = cpu_ticks(pid);
    int quiet = 0;
    while (quiet < 4 && Clock::now() < until) {
        std::this_thread::sleep_for(50ms);
        const long long now = cpu_ticks(pid);
        quiet = now == last ? quiet + 1 : 0;
        last = now;
    }
    return kvbench::status_mb(pid, "VmRSS");
}

struct Start {
    double ms = 0;
    double gui_rss_mb = 0;   // the GUI process's peak
    double core_rss_mb = 0;  // the first process's, idle
};

// Starts korvane on `platform` and follows it to the first paint of its main
// window, which the GUI process reports with its monotonic clock.
Start start_once(const kvtest::IsolatedHome& home, const std::string& platform, int round) {
    const fs::path err = home.root() / fmt::format("err-{}-{}.log", platform, round);
    const fs::path painted = home.root() / fmt::format("painted-{}-{}", platform, round);
    tarvik::subprocess::SpawnOptions options;
    options.argv = {(kvbench::programs_dir() / "korvane").string()};
    options.in = tarvik::subprocess::Redirect::devnull();
    options.out = tarvik::subprocess::Redirect::devnull();
    options.err = tarvik::subprocess::Redirect::file(err);
    options.env_set = {{"QT_QPA_PLATFORM", platform}, {"KV_FIRST_PAINT", painted.string()}};
    const auto start = Clock::now();
    auto core = tarvik::subprocess::Child::spawn(options);
    const auto at = kvbench::painted_at(core, painted, err, "korvane on " + platform, start);
    Start s;
    s.ms = std::chrono::duration<double, std::milli>(at - start).count();
    if (pid_t gui = kvbench::child_of(core.pid())) s.gui_rss_mb = kvbench::status_mb(gui, "VmHWM");
    s.core_rss_mb = idle_rss_mb(core.pid());
    core.send_signal(SIGINT);
    if (!core.wait_for(30s)) core.kill_tree();
    return s;
}

// The anchor: a bare Qt Widgets window on the same display, to its first paint.
double bare_window_once(const kvtest::IsolatedHome& home, int round) {
    const fs::path err = home.root() / fmt::format("err-bare-{}.log", round);
    const fs::path painted = home.root() / fmt::format("painted-bare-{}", round);
    tarvik::subprocess::SpawnOptions options;
    options.argv = {kvbench::anchor("bare_window").string()};
    options.in = tarvik::subprocess::Redirect::devnull();
    options.out = tarvik::subprocess::Redirect::devnull();
    options.err = tarvik::subprocess::Redirect::file(err);
    options.env_set = {{"QT_QPA_PLATFORM", "xcb"}, {"KV_FIRST_PAINT", painted.string()}};
    const auto start = Clock::now();
    auto window = tarvik::subprocess::Child::spawn(options);
    const auto at = kvbench::painted_at(window, painted, err, "the bare window", start);
    if (!window.wait_for(30s)) window.kill_tree();
    return std::chrono::duration<double, std::milli>(at - start).count();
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
    kvbench::print_load("before");
    run_tools();
    bare_window_once(home, -1);
    for (const char* platform : platforms) start_once(home, platform, -1);  // warm the caches

    std::vector<double> tool_ms, bare_ms, anchor_ms;
    std::map<std::string, std::vector<double>> start_ms, ratio, gui_rss, core_rss;
    // Each round runs the tools, the bare window and both starts, in an order
    // that turns, so a change in the machine's load hits all alike.
    constexpr int steps = 4;
    for (int round = 0; round < rounds; ++round) {
        double tools_now = 0, bare_now = 0;
        std::map<std::string, Start> got;
        for (int step = 0; step < steps; ++step) {
            const int which = (step + round) % steps;
            if (which == 2) tools_now = run_tools();
            else if (which == 3) bare_now = bare_window_once(home, round);
            else got[platforms[which]] = start_once(home, platforms[which], round);
        }
        tool_ms.push_back(tools_now);
        bare_ms.push_back(bare_now);
        anchor_ms.push_back(tools_now + bare_now);
        for (const auto& [platform, s] : got) {
            start_ms[platform].push_back(s.ms);
            ratio[platform].push_back(s.ms / (tools_now + bare_now));
            gui_rss[platform].push_back(s.gui_rss_mb);
            core_rss[platform].push_back(s.core_rss_mb);
        }
    }
    kvbench::print_load("after");
    fmt::print("the start-up tasks' tools run directly: {} ms\n", kvbench::shown(kvbench::spread(tool_ms), 1));
    fmt::print("a bare Qt Widgets window to its first paint (xcb): {} ms\n",
               kvbench::shown(kvbench::spread(bare_ms), 1));
    fmt::print("anchor (bare window + tools): {} ms\n", kvbench::shown(kvbench::spread(anchor_ms), 1));
    for (const char* platform : platforms)
        fmt::print("{}: korvane to the main window's first paint {} ms, {} x the anchor, GUI peak RSS {} MB, "
                   "first process idle RSS {} MB ({} rounds)\n",
                   platform, kvbench::shown(kvbench::spread(start_ms[platform]), 1),
                   kvbench::shown(kvbench::spread(ratio[platform]), 3),
                   kvbench::shown(kvbench::spread(gui_rss[platform]), 1),
                   kvbench::shown(kvbench::spread(core_rss[platform]), 2), rounds);
    kvbench::Goals goals;
    const auto mapped = kvbench::spread(ratio["xcb"]);
    goals.judge("xcb: start to the main window mapped within 1.5 x (a bare Qt window + the start-up tools)",
                kvbench::shown(mapped, 3), mapped.median <= 1.5);
    const auto peak = kvbench::spread(gui_rss["xcb"]);
    goals.judge("xcb: GUI process peak RSS after start-up under 120 MB", kvbench::shown(peak, 1) + " MB",
                peak.high < 120);
    const auto idle = kvbench::spread(core_rss["xcb"]);
    goals.judge("xcb: first process RSS while idle at most 8 MB", kvbench::shown(idle, 2) + " MB", idle.high <= 8);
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
