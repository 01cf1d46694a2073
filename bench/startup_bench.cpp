// Start-up cost: the wall time of "korvane --version" and "korvane --test"
// against starting /bin/true and "ffmpeg -version" in the same run.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tarvik/subprocess.h"

using Clock = std::chrono::steady_clock;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

const char* verdict(bool met) { return met ? "goal met" : "goal MISSED"; }

struct Program {
    std::string label;
    std::vector<std::string> argv;
    std::vector<double> ms;
};

}  // namespace

int main() {
    kvtest::IsolatedHome home;  // the core reads its configuration's language at start
    const std::string korvane = (kvtest::binary_dir() / "korvane").string();
    std::vector<Program> programs = {
        {"/bin/true", {"/bin/true"}, {}},
        {"ffmpeg -version", {"ffmpeg", "-version"}, {}},
        {"korvane --version", {korvane, "--version"}, {}},
        {"korvane --test", {korvane, "--test"}, {}},
    };
    for (auto& p : programs) tarvik::subprocess::run(p.argv);  // warm the caches
    // Rounds go through every program in turn, so a change in the machine's load hits all alike.
    for (int round = 0; round < 15; ++round) {
        for (auto& p : programs) {
            const auto start = Clock::now();
            auto r = tarvik::subprocess::run(p.argv);
            p.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (r.returncode != 0) {
                std::fprintf(stderr, "%s ended with %d: %s%s\n", p.label.c_str(), r.returncode, r.out.c_str(),
                             r.err.c_str());
                return 1;
            }
        }
    }
    const double bin_true = median(programs[0].ms), ffmpeg = median(programs[1].ms);
    const double version = median(programs[2].ms), self_test = median(programs[3].ms);
    fmt::print("anchors: /bin/true {:.2f} ms, ffmpeg -version {:.2f} ms\n", bin_true, ffmpeg);
    fmt::print("korvane --version: {:.2f} ms = {:.2f} x /bin/true, {:.3f} x ffmpeg -version (goal < 20 ms) {}\n",
               version, version / bin_true, version / ffmpeg, verdict(version < 20.0));
    fmt::print("korvane --test: {:.2f} ms = {:.2f} x /bin/true, {:.3f} x ffmpeg -version\n", self_test,
               self_test / bin_true, self_test / ffmpeg);
    return 0;
}
