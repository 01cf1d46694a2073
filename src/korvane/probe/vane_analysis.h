#pragma once
// Source analysis of the probing module: interlace detection, the crop
// sampler, the HDR10 mastering data and the HDR10+ detection through FFmpeg
// piped into the HDR10+ tool. Included by vane.h.
//
// The HDR10 and HDR10+ readings of a concatenation list examine its first
// entry, the file whose streams were probed.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "korvane/models/config.h"
#include "korvane/models/record.h"
#include "korvane/models/tessel.h"
#include "korvane/models/video.h"
#include "tarvik/shared_variables.h"

namespace korvane {

// --- interlacing ----------------------------------------------------------------

// Runs FFmpeg's interlace detector over the first 100 coded frames of
// `source` (before any display rotation) and sets the video's deinterlace
// flag and `interlaced` ("tff", "bff" or false).
// Never fails: a run that fails or says nothing is logged and leaves the video
// as it was.
void detect_interlaced(Video& video, const std::filesystem::path& ffmpeg, const std::filesystem::path& source,
                       tarvik::Platform p = tarvik::current_platform);

// The verdict of the detector's error output: "tff" or "bff" from the first
// "Single frame detection" line whose TFF + BFF exceeds Progressive, else false.
std::variant<bool, std::string> interlace_from_idet(std::string_view error_output);

// --- crop -------------------------------------------------------------------------

// Pixels to cut: right, bottom, left, top.
using CropSample = std::array<int, 4>;

// Samples ten frames from `start_time`, turned as shown, with FFmpeg's crop detector and appends at most one
// sample to `result_list`; a detector value reaching past the size given is passed over, so no edge comes out
// negative. A detector value that is not four whole numbers raises VaneError.
void get_auto_crop(const std::filesystem::path& ffmpeg, const std::filesystem::path& source, int video_width,
                   int video_height, int input_track, Number start_time, std::vector<CropSample>& result_list);

// The sample the detector's error output gives for a picture of that size, if any.
std::optional<CropSample> crop_from_cropdetect(std::string_view error_output, int video_width, int video_height);

// --- HDR10 ---------------------------------------------------------------------------

// (mastering display {red, green, blue, white, luminance} or absent, content
// light "max_content,max_average" or absent) from the side data of one ffprobe
// stream or frame map. Values are fraction texts ("34000/50000") or numbers;
// one that cannot be read or lies out of range raises VaneError.
std::pair<std::optional<ordered_json>, std::optional<std::string>> convert_mastering_display(const ordered_json& data);

// Fills the video's hdr10_streams: the selected track from its own stream map
// when that has side data, every other video stream (and the selected one
// without) from its first frame.
void parse_hdr_details(Video& video, const std::filesystem::path& ffprobe);

// --- HDR10+ ----------------------------------------------------------------------------

// The HDR10+ tool's version, asked once per process ("--version", last word of
// its output). A failing run or an unreadable answer raises VaneError and the
// version stays unknown.
VersionNumber get_hdr10_parser_version(const std::filesystem::path& hdr10plus_parser);

// The tool's verify arguments after its path: "--verify", "-", with "extract"
// between them from version 1.0.0 on.
std::vector<std::string> hdr10plus_verify_arguments(const VersionNumber& version);

// Sets hdr10_plus to the indexes of the video streams whose bitstream the
// HDR10+ tool reports dynamic metadata in (kept when none). Nothing without a
// tool, or when the named tool no longer exists. The FFmpeg and tool children
// of each check have both ended when it returns, whether it worked or not.
void detect_hdr10_plus(Video& video, const std::filesystem::path& ffmpeg,
                       const std::optional<std::filesystem::path>& hdr10plus_parser);

namespace detail {
// Forgets the per-process HDR10+ tool version (for tests).
void forget_hdr10_parser_version();
}  // namespace detail

}  // namespace korvane
