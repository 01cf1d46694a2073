#pragma once
// What the NVEncC, QSVEncC and VCEEncC command lines share: the input reader,
// the colour options, the per-kind track numbering, the audio and subtitle
// arguments, the pre-analysis option of VCEEncC, and the values every one of
// the nine lines derives from the video in the same way. Pure text building.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/encoders/common/builder_support.h"
#include "korvane/encoders/common/quoting.h"
#include "korvane/models/command.h"
#include "korvane/models/encc_settings.h"
#include "korvane/models/korvane.h"
#include "korvane/models/random_source.h"
#include "korvane/models/video.h"
#include "tarvik/errors.h"

namespace korvane::encc {

// ---- the shared operations ------------------------------------------------------------

// "--avhw" or "--avsw" from the settings record's `decoder`; for "Auto",
// nothing for sources the tools read themselves (.avs, .vpy, .avi, .y4m,
// .yuv) and "--avsw" for the rest.
std::string zemrik_avformat_reader(std::string_view decoder, const std::filesystem::path& source);
std::string zemrik_avformat_reader(const Korvane& korvane);

// The colour overrides, with "auto" for the unset ones and the chroma
// location and range options while a reader option is written.
std::string zemrik_auto_options(bool reader_written, const VideoSettings& settings);
std::string zemrik_auto_options(const Korvane& korvane);

// Each stream's index to its 1-based position in `streams` (a probe list).
std::map<int, int> get_stream_pos(const ordered_json& streams);

// The rate option of a converted audio track chosen by quality (0 best to 9).
std::string audio_quality_converter(int quality, std::string_view codec, int channels = 2, int track_number = 1);

// Every enabled audio track in output order, under its source stream's number
// among `audio_streams`. A record naming a stream that is not in the list
// raises tarvik::KeyError.
std::string build_audio(const std::vector<AudioTrack>& audio_tracks, const ordered_json& audio_streams);

// The copied and burned-in subtitle tracks, ending in
// "-m default_mode:infer_no_subs"; nothing when no track is enabled.
std::string build_subtitle(const std::vector<SubtitleTrack>& subtitle_tracks, const ordered_json& subtitle_streams,
                           int video_height);

// "--pa" and its parameter list, or nothing while pre-analysis is off.
std::string pa_builder(const VCEEncCSettings& settings);
std::string pa_builder(const VCEEncCAV1Settings& settings);
std::string pa_builder(const VCEEncCAVCSettings& settings);

// ---- writing values ---------------------------------------------------------------------

// A stored value as one argument (quote_word).
inline std::string word(std::string_view text) { return quote_word(text); }

// A video bitrate in whole kilobits: "6M", "6000K", "6000k" and "6000" all
// give 6000. A text that does not read as a rate loses its trailing "k"s only.
std::string video_bitrate(std::string_view bitrate);

enum class PathCleaning {
    blanks,             // surrounding blanks removed
    blanks_and_quotes,  // then surrounding single and double quotes too
};

// The path, cleaned, in double quotes.
std::string path_argument(const std::filesystem::path& path, PathCleaning cleaning);

// ---- the values every line derives alike ------------------------------------------------

// The selected stream's probed "id" read as a hexadecimal number; none (with a
// warning when the source has several video streams) when it cannot be read.
std::optional<unsigned long long> stream_identifier(const Video& video);

// The I value alone, or I:P:B when all three are set; empty without I.
std::string qp_triple(const std::optional<std::string>& i, const std::optional<std::string>& p,
                      const std::optional<std::string>& b);

// "--master-display", "--max-cll" and, with `copy_hdr10`, "--dhdr10-info copy".
std::string hdr10_options(const Video& video, bool copy_hdr10);

// 10 for a source deeper than 8 bits while HDR is kept, else 8.
int source_depth(const Video& video);

// "--max-bitrate" and "--vbv-bufsize" when a maximum rate is set.
std::string rate_caps(const VideoSettings& settings);

// "--level" with the level, or "auto".
std::string level_option(const std::optional<std::string>& level);

// "--psnr --ssim" when metrics are asked for.
std::string metrics_option(bool metrics);

// "--avsync" with cfr, vfr or forcecfr.
std::string avsync_option(const Video& video);

// ---- assembling a line ------------------------------------------------------------------

// Pieces in order; empty ones are dropped, the rest joined by single blanks.
class Line {
public:
    Line& operator<<(std::string_view piece);
    const std::string& str() const { return text_; }

private:
    std::string text_;
};

struct Tool {
    std::string_view display_name;  // the command's name
    std::string_view label;         // the command's tool label
    std::optional<std::filesystem::path> Config::*path;
};

extern const Tool nvencc_tool;
extern const Tool qsvencc_tool;
extern const Tool vceencc_tool;

// The tool path, the input reader, "--device" when given, and the source.
void add_input(Line& line, const Korvane& korvane, const Tool& tool, std::optional<int> device,
               PathCleaning cleaning);

// From the stream identifier to "-c" with the codec: stream, trim, source
// frame rate, rotation, flips, output size, crop, metadata, title, chapters.
void add_source(Line& line, const Video& video, std::string_view codec);

// A/V sync, the interlace flag, the deinterlacer, HDR removal.
void add_picture(Line& line, const Video& video, std::string_view deinterlacer);

// Metrics, audio, subtitles, the custom options and the output.
void add_output(Line& line, const Video& video, bool metrics, std::string_view extra, PathCleaning cleaning);

// The current video, or tarvik::AttributeError when none is loaded.
using korvane::current_video;

// The current video's settings record as `S`; tarvik::AttributeError when it
// holds another kind.
template <class S>
const S& settings_record(const Korvane& korvane) {
    const auto* s = current_video(korvane).video_settings.video_encoder_settings.template as<S>();
    if (!s)
        throw tarvik::AttributeError("The video's encoder settings are not " + std::string(S::record_table().name));
    return *s;
}

// The one command of a line; none for an empty line (no rate mode chosen).
std::vector<Command> single_command(std::string line, const Tool& tool, RandomSource& random);

}  // namespace korvane::encc
