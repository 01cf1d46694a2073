// A source whose frames come at uneven steps, as a phone records them, keeps
// every frame with its time through the two real processes: korvane starts
// korvane-gui offscreen, whose test drive loads the clip with the encoder's
// defaults (or a profile) and presses Convert; the real worker runs FFmpeg.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

#include "korvane/base/version.h"
#include "support/clip_readings.h"
#include "support/drive_run.h"
#include "support/media.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// korvane run to its end with the test drive's plan.
struct Drive : kvtest::DriveRun {
    explicit Drive(const std::string& config) : DriveRun("kvtiming") {
        kvtest::write_file(home.config_file(), "version: \"" + std::string(korvane::version) +
                                                   "\"\ndisable_version_check: true\n" + config);
    }
    std::optional<int> run(const fs::path& clip, const std::string& encoder) {
        return DriveRun::run(clip.string(), encoder, 240s);
    }
};

// The first video stream's frames as shown, in seconds, and one tick of its time base.
struct Frames {
    std::vector<double> times;
    double tick = 0;
};

// `source`: a clip the test never changes, read as readings of sources are kept.
Frames frames_of(const fs::path& file, bool source = false) {
    const std::vector<std::string> argv{kvtest::ffprobe_tool().string(), "-v", "error", "-select_streams", "v:0",
                                        "-show_entries", "frame=best_effort_timestamp_time:stream=time_base", "-of",
                                        "json", file.string()};
    const auto r = source ? kvtest::run_reading(argv, file) : kvtest::run(argv);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    Frames out;
    const auto probed = nlohmann::json::parse(r.out, nullptr, false);
    if (!probed.is_object()) return out;
    for (const auto& frame : probed.value("frames", nlohmann::json::array()))
        out.times.push_back(std::stod(frame.value("best_effort_timestamp_time", "nan")));
    const auto& streams = probed.value("streams", nlohmann::json::array());
    if (!streams.empty()) {
        const std::string base = streams[0].value("time_base", "0/1");
        const auto slash = base.find('/');
        out.tick = std::stod(base.substr(0, slash)) / std::stod(base.substr(slash + 1));
    }
    return out;
}

// 25 frames of 96x64 on a time base of 1/600 with a stereo AAC track: in
// each third of a second, three frames 2 and 4 ticks apart, a pause, two
// frames 2 ticks apart. ffprobe reads its rate as 300/1 and its average as
// some 18 a second, and FFmpeg's own step at that average (33 ticks) holds
// several of its frames.
fs::path make_uneven_clip(const fs::path& file) {
    const std::string offsets = "floor(N/5)*200+eq(mod(N\\,5)\\,1)*2+eq(mod(N\\,5)\\,2)*6+eq(mod(N\\,5)\\,3)*106+"
                                "eq(mod(N\\,5)\\,4)*108";
    return kvtest::copy_of_clip({"uneven.mp4",
                                 {},
                                 {{"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25:duration=1", "-f", "lavfi", "-i",
                                   "sine=frequency=440:duration=1.5", "-vf", "settb=1/600,setpts=" + offsets, "-c:v",
                                   "libx264", "-pix_fmt", "yuv420p", "-fps_mode:v", "passthrough", "-enc_time_base:v",
                                   "1/600", "-video_track_timescale", "600", "-c:a", "aac", "uneven.mp4"}}},
                                file);
}

struct TimingCase {
    std::string label;
    std::string encoder;
    std::string config;  // a profile, or nothing for the encoder's defaults
    std::size_t commands;
    bool uneven = true;  // else the steady H.264 clip
};

std::ostream& operator<<(std::ostream& out, const TimingCase& c) { return out << c.label; }

std::string profile(const std::string& encoder, const std::string& settings) {
    return "selected_profile: Timing\nprofiles:\n  Timing:\n    profile_version: 2\n    encoder: " + encoder + "\n" +
           settings;
}

class SourceTiming : public testing::TestWithParam<TimingCase> {
protected:
    static void SetUpTestSuite() {
        dir_ = new kvtest::TempDir("kvuneven");
        uneven_ = make_uneven_clip(*dir_ / "phone clip.mp4");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static inline kvtest::TempDir* dir_ = nullptr;
    static inline fs::path uneven_;
};

}  // namespace

TEST_P(SourceTiming, EveryFrameKeepsItsTime) {
    const TimingCase& c = GetParam();
    const fs::path source = c.uneven ? uneven_ : kvtest::h264_clip();
    const Frames in = frames_of(source, true);
    ASSERT_EQ(in.times.size(), 25u);
    if (c.uneven) {
        // The clip is what it should be: a fine time base with frames closer than its average step.
        ASSERT_DOUBLE_EQ(in.tick, 1.0 / 600);
        ASSERT_NEAR(in.times[1] - in.times[0], 2.0 / 600, 1e-6);
    }

    Drive d(c.config);
    ASSERT_EQ(d.run(source, c.encoder), 0) << d.told();
    ASSERT_EQ(d.starting("command ").size(), c.commands) << d.told();
    ASSERT_EQ(d.starting("reply "), std::vector<std::string>(c.commands, "complete")) << d.told();
    const auto named = d.starting("output ");
    ASSERT_EQ(named.size(), 1u) << d.told();

    const Frames out = frames_of(named.front());
    ASSERT_EQ(out.times.size(), in.times.size()) << d.told();
    // A container may start the picture later (behind the sound's priming);
    // the steps between frames are the source's, up to the coarser clock's tick.
    const double tick = std::max(in.tick, out.tick) + 1e-6;
    for (std::size_t i = 0; i < in.times.size(); ++i)
        EXPECT_NEAR(out.times[i] - out.times[0], in.times[i] - in.times[0], tick) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, SourceTiming,
    testing::Values(
        TimingCase{"x264", "AVC (x264)", "", 1},
        TimingCase{"x264 into MP4", "AVC (x264)", profile("AVC (x264)", "    output_type: .mp4\n"), 1},
        TimingCase{"x264 two-pass bitrate", "AVC (x264)", profile("AVC (x264)", "    x264:\n      bitrate: 300k\n"), 2},
        TimingCase{"x265", "HEVC (x265)", "", 1},
        TimingCase{"VP9", "VP9", "", 2},
        TimingCase{"SVT-AV1", "AV1 (SVT AV1)", "", 2},
        TimingCase{"x264 of a steady clip", "AVC (x264)", "", 1, false}),
    [](const testing::TestParamInfo<TimingCase>& info) {
        std::string name;
        for (char ch : info.param.label) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });
