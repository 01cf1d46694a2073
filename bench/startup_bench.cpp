// Start-up cost: the wall time of "korvane --version" against a hello world
// linked with the same shared libraries, in the same rounds; "korvane --test",
// /bin/true and "ffmpeg -version" as figures beside them.

#include <cstdio>
#include <regex>
#include <set>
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

// The shared libraries a program names (its DT_NEEDED entries).
std::set<std::string> needed_libraries(const std::string& program) {
    const auto r = tarvik::subprocess::run({"readelf", "-d", program});
    std::set<std::string> names;
    static const std::regex needed(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
    for (std::sregex_iterator it(r.out.begin(), r.out.end(), needed), end; it != end; ++it) names.insert((*it)[1]);
    return names;
}

std::string joined(const std::set<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : " ") + n;
    return out;
}

}  // namespace

int main() {
    kvtest::IsolatedHome home;  // the core reads its configuration's language at start
    const std::string korvane = (kvbench::programs_dir() / "korvane").string();
    const std::string hello = kvbench::anchor("hello_world").string();
    // The anchor is only fair while it loads what korvane loads.
    const auto korvane_libs = needed_libraries(korvane), hello_libs = needed_libraries(hello);
    fmt::print("shared libraries of korvane and of the hello world: {}\n", joined(korvane_libs));
    if (korvane_libs != hello_libs || korvane_libs.empty()) {
        std::fprintf(stderr, "the hello world is not linked like korvane: it names %s\n", joined(hello_libs).c_str());
        return 2;
    }
    std::vector<Program> programs = {
        {"hello world", {hello}, {}},
        {"korvane --version", {korvane, "--version"}, {}},
        {"/bin/true", {"/bin/true"}, {}},
        {"ffmpeg -version", {"ffmpeg", "-version"}, {}},
        {"korvane --test", {korvane, "--test"}, {}},
    };
    kvbench::print_load("before");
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
    kvbench::print_load("after");
    for (const auto& p : programs) fmt::print("{}: {} ms\n", p.label, kvbench::shown(kvbench::spread(p.ms)));
    // Each round's ratio against that round's anchor.
    auto ratios = [&](const Program& p, const Program& anchor) {
        std::vector<double> r;
        for (std::size_t i = 0; i < p.ms.size(); ++i) r.push_back(p.ms[i] / anchor.ms[i]);
        return kvbench::spread(r);
    };
    const auto version_ratio = ratios(programs[1], programs[0]);
    fmt::print("korvane --version / hello world: {} over {} rounds\n", kvbench::shown(version_ratio, 3),
               programs[1].ms.size());
    fmt::print("korvane --version / /bin/true: {}\n", kvbench::shown(ratios(programs[1], programs[2]), 3));
    fmt::print("korvane --test / /bin/true: {}\n", kvbench::shown(ratios(programs[4], programs[2]), 3));
    kvbench::Goals goals;
    goals.judge("korvane --version within 1.3 x a hello world linked the same way", kvbench::shown(version_ratio, 3),
                version_ratio.median <= 1.3);
    return goals.exit_code();
}
