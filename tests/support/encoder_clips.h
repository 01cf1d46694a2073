#pragma once
// Tiny clips for running built encoder lines for real, made with lavfi at test
// time, and the ffprobe readings that turn them into a probed video and check
// what an encoder wrote.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "korvane/models/record.h"
#include "korvane/models/tessel.h"
#include "korvane/models/video.h"
#include "support/test_support.h"

namespace kvtest {

// One second at 12 frames per second, 160x96.
struct EncoderClips {
    TempDir dir{"kv_clips"};
    // 8-bit H.264 with a stereo AAC track, Matroska.
    fs::path sdr = dir / "sdr clip.mkv";
    // 10-bit HEVC tagged HDR10: BT.2020, PQ, BT.2020 matrix, mastering
    // display G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,1)
    // and content light 1000,400.
    fs::path hdr10 = dir / "hdr10 clip.mkv";
};

// Both clips; a failing FFmpeg run fails the calling test.
std::unique_ptr<EncoderClips> make_encoder_clips();

// ffprobe's streams and format of a file (null when ffprobe fails).
korvane::ordered_json probe_file(const fs::path& file);

// probe_file of a source clip the test never changes, as readings of it are
// kept (support/clip_readings.h): for a test's set-up, not for checking what
// it wrote.
korvane::ordered_json probe_source(const fs::path& file);

// The probe's streams grouped by kind, as the video record keeps them.
korvane::Tessel grouped_streams(const korvane::ordered_json& probed);

// The mastering-display record ("(34000,16000)" pairs) and content-light
// text ("1000,400") that the first frame of the first video stream carries.
struct Hdr10Data {
    std::optional<korvane::ordered_json> master_display;
    std::optional<std::string> cll;
};
Hdr10Data first_frame_hdr10(const fs::path& file);
// first_frame_hdr10 of a source clip the test never changes, as readings are kept.
Hdr10Data source_hdr10(const fs::path& file);

// The clip as the probe would hand it over: streams, duration, HDR10 data of
// its video stream, its audio tracks to copy, the work folder and the output.
korvane::Video probed_clip(const fs::path& clip, const fs::path& work_path, const fs::path& output);

// The duration of the first video stream, else of the container; 0 when
// neither is known.
double duration_of(const korvane::ordered_json& probed);

}  // namespace kvtest
