// Start-up cost: the wall time of "korvane --version" and "korvane --test"
// against starting /bin/true and "ffmpeg -version" in the same run.

#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "support/test_support.h"
#include "tarvik/subprocess.h"

namespace {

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
    for (int round = 0; round < 30; ++round) {
        for (auto& p : programs) {
            tarvik::subprocess::RunResult r;
            p.ms.push_back(kvbench::millis([&] { r = tarvik::subprocess::run(p.argv); }));
            if (r.returncode != 0) {
                std::fprintf(stderr, "%s ended with %d: %s%s\n", p.label.c_str(), r.returncode, r.out.c_str(),
                             r.err.c_str());
                return 1;
            }
        }
    }
    for (const auto& p : programs) fmt::print("{}: {} ms\n", p.label, kvbench::shown(kvbench::spread(p.ms)));
    // Each round's ratio against that round's /bin/true.
    auto ratios = [&](const Program& p) {
        std::vector<double> r;
        for (std::size_t i = 0; i < p.ms.size(); ++i) r.push_back(p.ms[i] / programs[0].ms[i]);
        return kvbench::spread(r);
    };
    const double version = kvbench::spread(programs[2].ms).median;
    const auto version_ratio = ratios(programs[2]);
    fmt::print("korvane --version / /bin/true: {} over {} rounds\n", kvbench::shown(version_ratio),
               programs[2].ms.size());
    fmt::print("korvane --test / /bin/true: {}\n", kvbench::shown(ratios(programs[3])));
    kvbench::Goals goals;
    goals.judge("korvane --version under 20 ms", kvbench::shown(kvbench::spread(programs[2].ms)) + " ms",
                version < 20.0);
    goals.judge("korvane --version within 3 x /bin/true", kvbench::shown(version_ratio), version_ratio.median <= 3.0);
    return goals.exit_code();
}
