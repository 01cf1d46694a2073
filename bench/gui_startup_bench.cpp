// GUI start-up: the wall time from starting korvane to its main window shown
// (offscreen, real FFmpeg), against running the start-up tasks' tools directly
// in the same run; and the GUI process's peak resident memory after start-up.
#include <fmt/format.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "korvane/app/version.h"
#include "support/test_support.h"
#include "tarvik/subprocess.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

const char* verdict(bool met) { return met ? "goal met" : "goal MISSED"; }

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

Start start_once(const kvtest::IsolatedHome& home, int round) {
    const fs::path err = home.root() / fmt::format("err-{}.log", round);
    const auto start = Clock::now();
    tarvik::subprocess::SpawnOptions options;
    options.argv = {(kvtest::binary_dir() / "korvane").string()};
    options.in = tarvik::subprocess::Redirect::devnull();
    options.out = tarvik::subprocess::Redirect::devnull();
    options.err = tarvik::subprocess::Redirect::file(err);
    options.env_set = {{"QT_QPA_PLATFORM", "offscreen"}};
    auto core = tarvik::subprocess::Child::spawn(options);
    Start s;
    while (kvtest::read_file(err).find("Main window shown") == std::string::npos) {
        if (!core.alive() || ms_since(start) > 60000) {
            std::fprintf(stderr, "korvane did not show its main window:\n%s\n", kvtest::read_file(err).c_str());
            std::exit(1);
        }
        std::this_thread::sleep_for(1ms);
    }
    s.ms = ms_since(start);
    if (pid_t gui = child_of(core.pid())) s.rss_mb = peak_rss_mb(gui);
    core.send_signal(SIGINT);
    if (!core.wait_for(30s)) core.kill_tree();
    return s;
}

}  // namespace

int main() {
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
    start_once(home, -1);  // warm the caches

    std::vector<double> tool_ms, start_ms, rss;
    // Rounds alternate the two, so a change in the machine's load hits both alike.
    for (int round = 0; round < 9; ++round) {
        tool_ms.push_back(run_tools());
        const Start s = start_once(home, round);
        start_ms.push_back(s.ms);
        rss.push_back(s.rss_mb);
    }
    const double tools_median = median(tool_ms), start_median = median(start_ms);
    const double over = start_median - tools_median;
    const double peak = *std::max_element(rss.begin(), rss.end());
    fmt::print("anchor: the start-up tasks' tools run directly {:.1f} ms\n", tools_median);
    fmt::print("korvane to main window shown: {:.1f} ms = {:.2f} x the tools, {:.1f} ms on top (goal < 500 ms) {}\n",
               start_median, start_median / tools_median, over, verdict(over < 500.0));
    fmt::print("GUI process peak RSS after start-up: {:.1f} MB (goal < 120 MB) {}\n", peak, verdict(peak < 120.0));
    return 0;
}
