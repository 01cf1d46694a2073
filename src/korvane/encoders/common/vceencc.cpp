/*
 * Turns one of three settings records into a single VCEEncC command line for the current video.
 * Each public overload calls the same template, and the record's type picks the codec name, the
 * path cleaning and the codec-only options at compile time. Input and source options go into one
 * shared line first, then the rate, quality and picture options, and the output last. The order of
 * the appends is therefore the order of the options in the returned text.
 */
#include "korvane/encoders/common/vceencc.h"

#include <type_traits>

#include "korvane/encoders/common/encc_helpers.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane::encoders::vceencc {

namespace {

using encc::word;
using tarvik::text::has_text;

// ASCII case is ignored, so "Auto" leaves "--profile" out of the AVC line just as "auto" does.
bool is_auto(std::string_view profile) { return tarvik::text::iequals_ascii(profile, "auto"); }

// The record's own depth, else the source's (VCEEncC has no forced ten bits).
std::string output_depth(const Video& video, const std::optional<std::string>& depth) {
    return "--output-depth " + (has_text(depth) ? word(*depth) : std::to_string(encc::source_depth(video)));
}

template <class S>
std::string line_for(const Korvane& korvane, const S& s) {
    constexpr bool av1 = std::is_same_v<S, VCEEncCAV1Settings>;
    constexpr bool avc = std::is_same_v<S, VCEEncCAVCSettings>;
    constexpr std::string_view codec = avc ? "avc" : av1 ? "av1" : "hevc";
    const Video& video = encc::current_video(korvane);
    const bool bitrate = has_text(s.bitrate);
    // Without this return the "--cqp" branch below would dereference an empty cqp. When both are
    // set, the bitrate wins and cqp is ignored.
    if (!bitrate && !s.cqp) return {};
    const auto cleaning = avc ? encc::PathCleaning::blanks_and_quotes : encc::PathCleaning::blanks;

    encc::Line line;
    encc::add_input(line, korvane, encc::vceencc_tool, s.device, cleaning);
    encc::add_source(line, video, codec);
    if (bitrate) {
        std::string mode = "--vbr";
        // The AV1 record's mode becomes the option name itself, so it has to be stored without
        // leading dashes. This read sits under "if constexpr" so that the other records need no
        // such field.
        if constexpr (av1) mode = "--" + word(s.bitrate_mode);
        line << mode + " " + encc::video_bitrate(*s.bitrate);
    } else {
        line << "--cqp " + s.cqp->str();
    }
    line << encc::rate_caps(video.video_settings);
    // The QP limits accompany a bitrate only; with a constant QP they are dropped even when the
    // record holds them.
    if (bitrate) {
        if (has_text(s.min_q)) line << "--qp-min " + word(*s.min_q);
        if (has_text(s.max_q)) line << "--qp-max " + word(*s.max_q);
    }
    if constexpr (avc)
        if (has_text(s.b_frames)) line << "--bframes " + word(*s.b_frames);
    if (has_text(s.ref)) line << "--ref " + word(*s.ref);
    line << "--preset " + word(s.preset);
    if constexpr (avc) {
        if (!is_auto(s.profile)) line << "--profile " + word(s.profile);
    } else if constexpr (!av1) {
        line << "--tier " + word(s.tier);
    }
    line << encc::level_option(s.level);
    if constexpr (avc) line << output_depth(video, s.output_depth);
    line << encc::zemrik_auto_options(korvane);
    if constexpr (!avc) {
        line << encc::hdr10_options(video, s.copy_hdr10);
        line << output_depth(video, s.output_depth);
    }
    line << "--motion-est " + word(s.mv_precision);
    if (s.vbaq) line << "--vbaq";
    if (s.pre_encode) line << "--pe";
    line << encc::pa_builder(s);
    encc::add_picture(line, video, "--vpp-nnedi");
    encc::add_output(line, video, s.metrics, s.extra, cleaning);
    return line.str();
}

}  // namespace

std::string command_line(const Korvane& korvane, const VCEEncCSettings& settings) {
    return line_for(korvane, settings);
}
std::string command_line(const Korvane& korvane, const VCEEncCAV1Settings& settings) {
    return line_for(korvane, settings);
}
std::string command_line(const Korvane& korvane, const VCEEncCAVCSettings& settings) {
    return line_for(korvane, settings);
}

}  // namespace korvane::encoders::vceencc
