#pragma once
// What every FFmpeg-based command builder shares: where its randomness and
// platform come from, the current video and its settings record, the names of
// its working files and the joining of a line from its pieces.

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/encoders/common/quoting.h"
#include "korvane/models/command.h"
#include "korvane/models/korvane.h"
#include "korvane/models/random_source.h"
#include "korvane/models/video.h"
#include "tarvik/errors.h"
#include "tarvik/shared_variables.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

// The two outside inputs of a build. The plug-ins build with the defaults;
// tests hand in a fixed sequence and a platform.
struct BuildContext {
    RandomSource* random = nullptr;  // nullptr: the calling thread's system source
    tarvik::Platform platform = tarvik::current_platform;

    RandomSource& rng() const { return random ? *random : system_random(); }
};

// The loaded video; tarvik::AttributeError without one.
Video& current_video(const Korvane& korvane);

// The video's encoder settings record as `T`: tarvik::AttributeError without
// a record, tarvik::TypeError when it belongs to another encoder.
template <class T>
T& settings_as(Video& video) {
    auto& held = video.video_settings.video_encoder_settings;
    if (!held) throw tarvik::AttributeError("The video has no encoder settings");
    T* record = held.template as<T>();
    if (!record) throw tarvik::TypeError("The video's encoder settings belong to \"" + held->name + "\"");
    return *record;
}

// The selected stream's frame-rate text differs from its average: its frames
// do not come at one steady step (a phone recording, a cut-together file).
bool variable_frame_rate(const Video& video);

// "pass_log_file_" and 20 fresh hexadecimal digits, in the video's work folder.
std::filesystem::path pass_log_file(const Video& video, RandomSource& random);

// "temp_palette_", 20 fresh hexadecimal digits and ".png", in the work folder.
std::filesystem::path palette_file(const Video& video, RandomSource& random);

// The pieces joined with single blanks; empty pieces add nothing.
std::string join_line(std::initializer_list<std::string_view> pieces);

// A text that holds something.
inline bool is_set(const std::optional<std::string>& v) { return tarvik::text::has_text(v); }
// A number that is set and not 0.
inline bool is_nonzero(const std::optional<Number>& v) { return v && *v != Number(0); }

inline std::string_view one_or_zero(bool flag) { return flag ? "1" : "0"; }

struct BitrateOrQp {
    std::string option;  // "-b:v 6000k" or "-qp 24"
    std::string mode;    // "bitrate" or "QP", for the command names
};

// A set bitrate wins over the quantiser, which is written as "-<qp_option>";
// nothing when neither is set.
std::optional<BitrateOrQp> bitrate_or_qp(const std::optional<std::string>& bitrate, const std::optional<Number>& qp,
                                         std::string_view qp_option = "qp");

// The text in lower case (ASCII letters only).
std::string lower(std::string_view text);

// A command with the tool label "ffmpeg" and a fresh identifier.
Command ffmpeg_command(std::string line, std::string name, const BuildContext& context);

}  // namespace korvane
