// Worker loop costs: the wall time of an FFmpeg encode through the worker
// against the same command run directly, and how fast output lines reach the
// reader of the log queue.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvane/worker/command_line.h"
#include "support/worker_harness.h"
#include "tarvik/subprocess.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long long wall_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The wall clock of the first "stamp:" in a message, or -1.
long long stamp_in(const std::string& message) {
    auto at = message.find("stamp:");
    return at == std::string::npos ? -1 : std::stoll(message.substr(at + 6));
}

const char* verdict(bool met) { return met ? "goal met" : "goal MISSED"; }

}  // namespace

int run() {
    kvtest::WorkerHarness h;
    h.start();

    // --- overhead: one encode directly and through the worker, alternating
    const fs::path out = h.home.workdir() / "bench.mp4";
    const std::string command =
        "ffmpeg -hide_banner -y -f lavfi -i testsrc=size=1280x720:rate=25:duration=10 -c:v libx264 -preset ultrafast \"" +
        out.string() + "\"";
    auto run_direct = [&] {
        auto start = Clock::now();
        auto child = tarvik::subprocess::Child::spawn(
            {.argv = korvane::split_command(command),
             .cwd = h.home.workdir(),
             .in = tarvik::subprocess::Redirect::pipe(),
             .out = tarvik::subprocess::Redirect::file(h.home.workdir() / "direct_out.log"),
             .err = tarvik::subprocess::Redirect::file(h.home.workdir() / "direct_err.log")});
        if (child.wait() != 0) throw std::runtime_error("the direct encode failed");
        return seconds_since(start);
    };
    int encodes = 0;
    auto run_worker = [&] {
        auto start = Clock::now();
        h.execute(command, "bench", "encode-" + std::to_string(++encodes));
        auto reply = h.status(120s);
        const double took = seconds_since(start);
        if (!reply || (*reply)[0] != "complete") throw std::runtime_error("the encode through the worker failed");
        h.logs_until("STOP_TIMER", 30s);
        return took;
    };
    std::vector<double> direct, worker;
    run_direct();  // warms the caches for both
    for (int round = 0; round < 4; ++round) {
        // Alternate which goes first, so a drift in the machine's load hits both alike.
        if (round % 2 == 0) {
            direct.push_back(run_direct());
            worker.push_back(run_worker());
        } else {
            worker.push_back(run_worker());
            direct.push_back(run_direct());
        }
    }
    const double ratio = median(worker) / median(direct);
    fmt::print("worker overhead: {:.3f} (goal <= 1.03; {:.3f} s through the worker, {:.3f} s directly) {}\n", ratio,
               median(worker), median(direct), verdict(ratio <= 1.03));

    // --- forwarding: 100,000 lines as fast as the child can write them
    h.execute(kvtest::fake_encoder({"lines:100000", "stamp"}), "bench", "lines");
    long long stamp = -1, arrived = -1;
    size_t messages = 0;
    while (auto m = h.next_log(30s)) {
        ++messages;
        if (auto s = stamp_in(*m); s >= 0) {
            stamp = s;
            arrived = wall_ns();
        }
        if (*m == "STOP_TIMER") break;
    }
    h.status(10s);
    if (stamp < 0) {
        std::fprintf(stderr, "the last line never arrived\n");
        return 1;
    }
    const double last_line = (arrived - stamp) / 1e9;
    fmt::print("forwarding 100000 lines: last line {:.3f} s after the child's end (goal <= 2 s; {:.3f} of the goal, "
               "{} messages) {}\n",
               last_line, last_line / 2.0, messages, verdict(last_line <= 2.0));

    // --- latency of one line from an otherwise quiet child
    std::vector<double> latencies;
    for (int round = 0; round < 5; ++round) {
        h.execute(kvtest::fake_encoder({"stamp", "sleep:30"}), "bench", "quiet-" + std::to_string(round));
        while (auto m = h.next_log(10s)) {
            if (auto s = stamp_in(*m); s >= 0) {
                latencies.push_back((wall_ns() - s) / 1e6);
                break;
            }
        }
        h.put({"cancel"});
        h.status(10s);
        h.logs_until("STOP_TIMER", 10s);
        h.next_log(2s);
        h.next_log(2s);
    }
    if (latencies.empty()) {
        std::fprintf(stderr, "the quiet child's line never arrived\n");
        return 1;
    }
    const double worst = *std::max_element(latencies.begin(), latencies.end());
    fmt::print("single line latency: {:.1f} ms median, {:.1f} ms worst (goal < 50 ms; {:.3f} of the goal) {}\n",
               median(latencies), worst, worst / 50.0, verdict(worst < 50.0));
    return 0;
}

int main() {
    try {
        return run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "worker bench failed: %s\n", e.what());
        return 1;
    }
}
