/*
 * Assembles the QSVEncC command line in a fixed order: input, source, rate control, encoder
 * options, picture options, output. One template does the work for the three settings records, and
 * the public overloads only choose its type. What differs between the codecs is decided at compile
 * time, so a branch may name a field that another record lacks.
 */
#include "korvane/encoders/common/qsvencc.h"

#include <type_traits>

#include "korvane/encoders/common/encc_helpers.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane::encoders::qsvencc {

namespace {

using encc::word;
using tarvik::text::has_text;

template <class S>
std::string line_for(const Korvane& korvane, const S& s) {
    constexpr bool avc = std::is_same_v<S, QSVEncCH264Settings>;
    constexpr std::string_view codec = avc ? "h264" : std::is_same_v<S, QSVEncCAV1Settings> ? "av1" : "hevc";
    const Video& video = encc::current_video(korvane);
    const bool bitrate = has_text(s.bitrate);
    // A bitrate with text wins over a QP, and with neither the result is empty. Past this test
    // `s.cqp` holds a value whenever `bitrate` is false, which the dereference below relies on.
    if (!bitrate && !s.cqp) return {};
    constexpr auto cleaning = encc::PathCleaning::blanks;

    encc::Line line;
    encc::add_input(line, korvane, encc::qsvencc_tool, std::nullopt, cleaning);
    encc::add_source(line, video, codec);
    // Without a bitrate the QP mode ("cqp", "icq" or "la-icq") is the option itself.
    line << (bitrate ? "--vbr " + encc::video_bitrate(*s.bitrate) : "--" + word(s.qp_mode) + " " + s.cqp->str());
    line << encc::rate_caps(video.video_settings);
    // The QP limits go with a bitrate only; in a QP mode stored limits are left out even when they
    // are set. An empty triple means that there is no option to write.
    if (bitrate) {
        if (auto t = encc::qp_triple(s.min_q_i, s.min_q_p, s.min_q_b); !t.empty()) line << "--qp-min " + t;
        if (auto t = encc::qp_triple(s.max_q_i, s.max_q_p, s.max_q_b); !t.empty()) line << "--qp-max " + t;
    }
    if (has_text(s.b_frames)) line << "--bframes " + word(*s.b_frames);
    if (has_text(s.ref)) line << "--ref " + word(*s.ref);
    line << "--quality " + word(s.preset);
    if constexpr (avc) line << "--profile " + word(s.profile);
    if (has_text(s.lookahead)) line << "--la-depth " + word(*s.lookahead);
    line << encc::level_option(s.level);
    line << encc::zemrik_auto_options(korvane);
    if constexpr (!avc) line << encc::hdr10_options(video, s.copy_hdr10);
    line << "--output-depth " + std::to_string(s.force_ten_bit ? 10 : encc::source_depth(video));
    encc::add_picture(line, video, "--vpp-yadif");
    if (s.adapt_ref) line << "--adapt-ref";
    if (s.adapt_ltr) line << "--adapt-ltr";
    if (s.adapt_cqm) line << "--adapt-cqm";
    encc::add_output(line, video, s.metrics, s.extra, cleaning);
    return line.str();
}

}  // namespace

std::string command_line(const Korvane& korvane, const QSVEncCSettings& settings) {
    return line_for(korvane, settings);
}
std::string command_line(const Korvane& korvane, const QSVEncCAV1Settings& settings) {
    return line_for(korvane, settings);
}
std::string command_line(const Korvane& korvane, const QSVEncCH264Settings& settings) {
    return line_for(korvane, settings);
}

}  // namespace korvane::encoders::qsvencc
