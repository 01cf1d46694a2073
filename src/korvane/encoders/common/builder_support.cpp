/*
 * Holds the small helpers the FFmpeg command builders share: reaching the loaded video, naming
 * work files, joining option text and choosing between bitrate and quantiser. Randomness comes in
 * from the caller, so a fixed source gives the same names each time.
 */
#include "korvane/encoders/common/builder_support.h"

#include "korvane/encoders/common/ffmpeg_assembly.h"

namespace korvane {

Video& current_video(const Korvane& korvane) {
    if (!korvane.current_video) throw tarvik::AttributeError("No video is loaded");
    return *korvane.current_video;
}

bool variable_frame_rate(const Video& video) { return video.frame_rate() != video.average_frame_rate(); }

namespace {

// Without a work folder the bare name is used, which the system resolves against the current
// directory.
std::filesystem::path in_work_folder(const Video& video, const std::string& name) {
    return video.work_path ? *video.work_path / name : std::filesystem::path(name);
}

}  // namespace

std::filesystem::path pass_log_file(const Video& video, RandomSource& random) {
    return in_work_folder(video, "pass_log_file_" + random_hex(random, 20));
}

std::filesystem::path palette_file(const Video& video, RandomSource& random) {
    return in_work_folder(video, "temp_palette_" + random_hex(random, 20) + ".png");
}

std::string join_line(std::initializer_list<std::string_view> pieces) {
    std::size_t size = 0;
    // One blank per piece is a little more than needed, so the text is built in a single
    // allocation.
    for (auto piece : pieces) size += piece.size() + 1;
    std::string out;
    out.reserve(size);
    for (auto piece : pieces) {
        if (piece.empty()) continue;
        if (!out.empty()) out += ' ';
        out += piece;
    }
    return out;
}

std::string lower(std::string_view text) { return tarvik::text::lower_ascii(text); }

// The quantiser is tested only for being set, so a QP of 0 is kept here, unlike with is_nonzero.
std::optional<BitrateOrQp> bitrate_or_qp(const std::optional<std::string>& bitrate, const std::optional<Number>& qp,
                                         std::string_view qp_option) {
    if (is_set(bitrate)) return BitrateOrQp{"-b:v " + quote_word(*bitrate), "bitrate"};
    if (qp) return BitrateOrQp{"-" + quote_word(qp_option) + " " + qp->str(), "QP"};
    return std::nullopt;
}

Command ffmpeg_command(std::string line, std::string name, const BuildContext& context) {
    return make_command(std::move(line), std::move(name), "ffmpeg", context.rng());
}

}  // namespace korvane
