/*
 * Builds the NVEncC line for three settings records from one template, so a change to the shared
 * body reaches HEVC, AV1 and AVC alike. The record type picks the codec at compile time. The line
 * grows in a fixed order: input, source, rate control, encoder options, picture filters, then
 * output, with the shared helpers supplying many of the pieces.
 */
#include "korvane/encoders/common/nvencc.h"

#include <type_traits>

#include "korvane/encoders/common/encc_helpers.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane::encoders::nvencc {

namespace {

using encc::word;
using tarvik::text::has_text;

// Letter case is ignored, so "Spatial" with strength 8 gives "--aq --aq-strength 8". Other texts,
// the empty one included, turn it off and leave the strength unused.
std::string adaptive_quantisation(std::string_view typed, int strength) {
    const std::string aq = tarvik::text::lower_ascii(typed);
    if (aq == "spatial") return "--aq --aq-strength " + std::to_string(strength);
    if (aq == "temporal") return "--aq-temporal --aq-strength " + std::to_string(strength);
    return "--no-aq";
}

template <class S>
std::string line_for(const Korvane& korvane, const S& s) {
    constexpr bool avc = std::is_same_v<S, NVEncCAVCSettings>;
    constexpr std::string_view codec = avc ? "avc" : std::is_same_v<S, NVEncCAV1Settings> ? "av1" : "hevc";
    const Video& video = encc::current_video(korvane);
    const bool bitrate = has_text(s.bitrate);
    // A bitrate wins when both modes are set. Past this check a missing bitrate means that cqp
    // holds a value, which the dereference below relies on.
    if (!bitrate && !s.cqp) return {};
    const auto cleaning = avc ? encc::PathCleaning::blanks_and_quotes : encc::PathCleaning::blanks;

    encc::Line line;
    encc::add_input(line, korvane, encc::nvencc_tool, s.device, cleaning);
    encc::add_source(line, video, codec);
    line << (bitrate ? "--vbr " + encc::video_bitrate(*s.bitrate) : "--cqp " + s.cqp->str());
    line << encc::rate_caps(video.video_settings);
    // The quality target and the QP limits go with a bitrate only; in CQP mode they are dropped
    // even when filled in.
    if (bitrate) {
        if (has_text(s.vbr_target)) line << "--vbr-quality " + word(*s.vbr_target);
        const std::pair<const char*, std::string> limits[] = {
            {"--qp-init ", encc::qp_triple(s.init_q_i, s.init_q_p, s.init_q_b)},
            {"--qp-min ", encc::qp_triple(s.min_q_i, s.min_q_p, s.min_q_b)},
            {"--qp-max ", encc::qp_triple(s.max_q_i, s.max_q_p, s.max_q_b)}};
        for (const auto& [option, triple] : limits)
            if (!triple.empty()) line << option + triple;
    }
    if (has_text(s.b_frames)) line << "--bframes " + word(*s.b_frames);
    if (has_text(s.ref)) line << "--ref " + word(*s.ref);
    line << "--bref-mode " + word(s.b_ref_mode);
    line << "--preset " + word(s.preset);
    if constexpr (!avc) line << "--tier " + word(s.tier);
    // An unset lookahead and a zero both leave the option out.
    if (s.lookahead && *s.lookahead != 0) line << "--lookahead " + std::to_string(*s.lookahead);
    line << adaptive_quantisation(s.aq, s.aq_strength);
    line << encc::level_option(s.level);
    line << encc::zemrik_auto_options(korvane);
    // The discarded branch is not instantiated for AVC, so that record needs no fields for HDR10
    // copying or forced ten-bit output.
    if constexpr (!avc) {
        line << encc::hdr10_options(video, s.copy_hdr10);
        line << "--output-depth " + std::to_string(s.force_ten_bit ? 10 : encc::source_depth(video));
    }
    line << "--multipass " + word(s.multipass);
    line << "--mv-precision " + word(s.mv_precision);
    encc::add_picture(line, video, "--vpp-yadif");
    encc::add_output(line, video, s.metrics, s.extra, cleaning);
    return line.str();
}

}  // namespace

std::string command_line(const Korvane& korvane, const NVEncCSettings& settings) {
    return line_for(korvane, settings);
}
std::string command_line(const Korvane& korvane, const NVEncCAV1Settings& settings) {
    return line_for(korvane, settings);
}
std::string command_line(const Korvane& korvane, const NVEncCAVCSettings& settings) {
    return line_for(korvane, settings);
}

}  // namespace korvane::encoders::nvencc
