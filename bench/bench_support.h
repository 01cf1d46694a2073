#pragma once
// What several benchmarks share: paired measurements against an anchor with
// their median and range, following the real processes to the first paint of
// a window, and the probed film the builder benchmarks work on.

#include <fmt/format.h>

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "korvane/models/video.h"
#include "support/hdr10_record.h"
#include "support/processes.h"
#include "support/test_support.h"
#include "tarvik/subprocess.h"

namespace kvbench {

// Every benchmark takes at least this many pairs of its figure and its anchor.
constexpr int min_pairs = 10;

struct Spread {
    double median = 0, low = 0, high = 0;
};

inline Spread spread(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, v.front(), v.back()};
}

// "12.34 (11.90 to 13.01)": the median, then the range.
inline std::string shown(const Spread& s, int decimals = 2) {
    return fmt::format("{:.{}f} ({:.{}f} to {:.{}f})", s.median, decimals, s.low, decimals, s.high, decimals);
}

// One verdict line per goal, "met" or "MISSED" with the figure it was judged
// on; the program's exit code says whether every goal was met.
class Goals {
public:
    void judge(const std::string& goal, const std::string& figure, bool met) {
        fmt::print("{} {}: {}\n", met ? "met   " : "MISSED", goal, figure);
        std::fflush(stdout);
        all_met_ = all_met_ && met;
    }
    int exit_code() const { return all_met_ ? 0 : 1; }

private:
    bool all_met_ = true;
};

// The machine's load averages (1, 5 and 15 minutes), printed beside every
// bench's figures since they are only comparable at a like load.
inline std::string machine_load() {
    const std::string text = kvtest::read_file("/proc/loadavg");
    std::size_t end = 0;
    for (int field = 0; field < 3 && end != std::string::npos; ++field) end = text.find(' ', end + (field ? 1 : 0));
    return text.substr(0, end);
}

inline void print_load(const char* when) {
    fmt::print("machine load {}: {}\n", when, machine_load());
    std::fflush(stdout);
}

// The folder of the korvane programs measured: this build's, or the one named
// by KV_BENCH_PROGRAMS, so one bench compares two trees' programs in one run
// against the same anchors.
inline std::filesystem::path programs_dir() {
    const char* other = std::getenv("KV_BENCH_PROGRAMS");
    return other && *other ? std::filesystem::path(other) : kvtest::binary_dir();
}

// The anchors built beside the benches.
inline std::filesystem::path anchor(const char* name) { return kvtest::binary_dir() / "bench" / name; }

template <class F>
double millis(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A measure and its anchor taken in pairs, with the ratio of each pair.
struct Paired {
    std::vector<double> figure, anchor, ratio;
    void add(double f, double a) {
        figure.push_back(f);
        anchor.push_back(a);
        ratio.push_back(a > 0 ? f / a : 0);
    }
};

// `pairs` rounds of the figure and the anchor (each returns its own measure),
// alternating which goes first so a drift in the machine's load hits both alike.
template <class F, class A>
Paired paired(int pairs, F&& figure, A&& anchor) {
    Paired p;
    for (int i = 0; i < pairs; ++i) {
        double f = 0, a = 0;
        if (i % 2) {
            a = anchor();
            f = figure();
        } else {
            f = figure();
            a = anchor();
        }
        p.add(f, a);
    }
    return p;
}

// Microseconds per call of `f` over a batch of `calls` calls.
template <class F>
double micros_per_call(F&& f, int calls = 1000) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) f();
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    return took.count() / calls;
}

// The usual report of a paired measure: both medians with their ranges, and the ratio.
inline void print_paired(const std::string& figure, const std::string& anchor, const Paired& p, const char* unit,
                         int decimals = 2) {
    fmt::print("{}: {} {}\n", figure, shown(spread(p.figure), decimals), unit);
    fmt::print("{}: {} {}\n", anchor, shown(spread(p.anchor), decimals), unit);
    fmt::print("{} / {}: {} over {} pairs\n", figure, anchor, shown(spread(p.ratio), 3), p.ratio.size());
}

// ---- the real processes ------------------------------------------------------------------

// The first child of `parent` (the GUI process of a core); 0 when there is none.
inline pid_t child_of(pid_t parent) {
    const auto children = kvtest::children_of(parent);
    return children.empty() ? 0 : children.front();
}

// A line of /proc/<pid>/status ("VmHWM", "VmRSS") in megabytes.
inline double status_mb(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
    return 0;
}

// The monotonic clock a program wrote into `painted` (KV_FIRST_PAINT) at its
// first paint, waited for while `child` runs; `err` is its error output.
inline std::chrono::steady_clock::time_point painted_at(tarvik::subprocess::Child& child,
                                                        const std::filesystem::path& painted,
                                                        const std::filesystem::path& err, const std::string& what,
                                                        std::chrono::steady_clock::time_point start) {
    std::string stamp;
    while (true) {
        stamp = std::filesystem::exists(painted) ? kvtest::read_file(painted) : std::string();
        if (stamp.ends_with('\n')) break;
        if (!child.alive() || std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) {
            child.kill_tree();
            throw std::runtime_error(fmt::format("{} did not paint its window:\n{}", what, kvtest::read_file(err)));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::chrono::steady_clock::time_point{std::chrono::nanoseconds(std::stoll(stamp))};
}

inline korvane::ordered_json probed_stream(int index, const char* kind, const char* codec) {
    return {{"index", index},
            {"codec_name", codec},
            {"codec_type", kind},
            {"time_base", "1/1000"},
            {"start_pts", 0},
            {"disposition", {{"default", index == 1 ? 1 : 0}, {"forced", 0}, {"attached_pic", 0}}},
            {"tags", {{"language", "eng"}, {"title", "Track"}, {"DURATION", "01:52:10.123000000"}}}};
}

// A probed 4K HDR10 film: a 7.1 TrueHD track converted to 5.1 Opus, a stereo
// commentary copied, a text and a picture subtitle, a cover, letterbox crop
// and a title. Each benchmark puts its own encoder settings on it.
inline korvane::Video probed_film() {
    korvane::Video v;
    v.source = "/media/films/Some Film (2021)/Some Film.mkv";
    v.work_path = std::filesystem::path("/home/user/.local/share/Korvane/temp_0123456789abcdef01234567");
    auto video = probed_stream(0, "video", "hevc");
    video.update({{"width", 3840},
                  {"height", 2160},
                  {"pix_fmt", "yuv420p10le"},
                  {"color_space", "bt2020nc"},
                  {"color_transfer", "smpte2084"},
                  {"color_primaries", "bt2020"},
                  {"chroma_location", "topleft"},
                  {"r_frame_rate", "24000/1001"}});
    auto surround = probed_stream(1, "audio", "truehd");
    surround.update({{"channels", 8}, {"channel_layout", "7.1"}, {"sample_rate", "48000"}});
    auto stereo = probed_stream(2, "audio", "ac3");
    stereo.update({{"channels", 2}, {"channel_layout", "stereo"}, {"sample_rate", "48000"}});
    v.streams = korvane::Tessel(korvane::ordered_json{
        {"video", {video}},
        {"audio", {surround, stereo}},
        {"subtitle", {probed_stream(3, "subtitle", "subrip"), probed_stream(4, "subtitle", "hdmv_pgs_subtitle")}},
    });
    v.hdr10_streams = {korvane::Tessel(kvtest::hdr10_record("(10000000,50)"))};

    korvane::AudioTrack main;
    main.index = 1;
    main.outdex = 1;
    main.title = "Surround \"Atmos\"";
    main.language = "eng";
    main.conversion_codec = "libopus";
    main.conversion_aq = 2;
    main.downmix = "5.1";
    main.raw_info = korvane::Tessel(surround);
    main.dispositions = {{"default", true}, {"forced", false}, {"comment", false}};
    korvane::AudioTrack commentary;
    commentary.index = 2;
    commentary.outdex = 2;
    commentary.title = "Commentary";
    commentary.language = "eng";
    commentary.raw_info = korvane::Tessel(stereo);
    commentary.dispositions = {{"default", false}, {"comment", true}};
    v.audio_tracks = {main, commentary};

    korvane::SubtitleTrack text;
    text.index = 3;
    text.outdex = 3;
    text.language = "eng";
    text.subtitle_type = "text";
    text.dispositions = {{"default", true}, {"forced", false}};
    korvane::SubtitleTrack picture = text;
    picture.index = 4;
    picture.outdex = 4;
    picture.subtitle_type = "picture";
    picture.dispositions = korvane::FlagMap{{"default", false}, {"forced", true}};
    v.subtitle_tracks = {text, picture};

    korvane::AttachmentTrack cover;
    cover.outdex = 5;
    cover.file_path = std::filesystem::path("/home/user/.local/share/Korvane/covers/cover.jpg");
    cover.filename = "cover";
    v.attachment_tracks = {cover};

    auto& s = v.video_settings;
    s.crop = korvane::Crop{.top = 276, .right = 0, .bottom = 276, .left = 0, .width = 3840, .height = 1608};
    s.video_title = "Some Film";
    s.output_path = std::filesystem::path("/media/out/Some Film-korvane-a1b2.mkv");
    return v;
}

}  // namespace kvbench
