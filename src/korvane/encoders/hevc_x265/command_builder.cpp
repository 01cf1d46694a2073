/*
 * Turns the current video's settings into FFmpeg command lines for libx265. Tune and profile
 * become options of their own, while the rest of the x265 settings are gathered into one
 * colon-separated parameter list. That list is built once and then finished in three ways, for a
 * first, a second and a single pass. The settings record is written as well as read, because HDR10
 * data found in the source turns its hdr10 flag on.
 */
#include "korvane/encoders/hevc_x265/command_builder.h"

#include <algorithm>
#include <optional>
#include <string>

#include "korvane/encoders/common/ffmpeg_assembly.h"
#include "korvane/encoders/common/hdr_metadata.h"
#include "korvane/encoders/common/quoting.h"
#include "korvane/encoders/common/x26x_rate.h"
#include "korvane/models/ffmpeg_settings.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane::encoders::hevc_x265 {

namespace {

// The chosen value as it stands; else the source's value when x265 knows it
// or knows it under another name; else nothing.
template <std::size_t N, std::size_t M>
std::optional<std::string> x265_color(const std::optional<std::string>& chosen, const std::string& source,
                                      const std::array<std::string_view, N>& valid,
                                      const std::array<NameMapping, M>& mapping) {
    // A chosen value skips the list check; only the source's value is tested. A source matrix of
    // "bt2020_ncl" is not in the valid list, so the mapping turns it into "bt2020nc".
    if (is_set(chosen)) return *chosen;
    if (std::find(valid.begin(), valid.end(), source) != valid.end()) return source;
    for (const auto& [from, to] : mapping)
        if (from == source) return std::string(to);
    // The caller leaves the entry out altogether, so x265 is never handed a source name it does
    // not know.
    return std::nullopt;
}

std::optional<int> chroma_location(const Video& video) {
    const auto* stream = video.current_video_stream();
    if (!stream) return std::nullopt;
    const auto it = stream->find("chroma_location");
    // A field that is absent or not text counts as no location. "topleft" would give 2, and so
    // chromaloc=2.
    if (it == stream->end() || !it->is_string()) return std::nullopt;
    for (const auto& [name, number] : chromaloc_mapping)
        if (name == it->get_ref<const std::string&>()) return number;
    return std::nullopt;
}

std::vector<std::string> parameter_list(Video& video, x265Settings& s) {
    const VideoSettings& vs = video.video_settings;
    // The user's own entries go first and the generated ones follow, in keeping with the panel's
    // hint that extra params cannot modify generated settings.
    std::vector<std::string> params(s.x265_params.begin(), s.x265_params.end());
    params.push_back("aq-mode=" + std::to_string(s.aq_mode));
    params.push_back("repeat-headers=" + std::string(one_or_zero(s.repeat_headers)));
    params.push_back(s.intra_smoothing ? "strong-intra-smoothing=1" : "no-strong-intra-smoothing=1");
    params.push_back("bframes=" + std::to_string(s.bframes));
    params.push_back("b-adapt=" + std::to_string(s.b_adapt));
    params.push_back("frame-threads=" + std::to_string(s.frame_threads));

    // Removing HDR drops the colour entries and the chroma location too, not just the HDR10 data.
    if (!vs.remove_hdr) {
        if (auto v = x265_color(vs.color_primaries, video.color_primaries(), x265_valid_color_primaries,
                                color_primaries_mapping))
            params.push_back("colorprim=" + *v);
        if (auto v = x265_color(vs.color_transfer, video.color_transfer(), x265_valid_color_transfers,
                                color_transfer_mapping))
            params.push_back("transfer=" + *v);
        if (auto v = x265_color(vs.color_space, video.color_space(), x265_valid_color_matrix, color_matrix_mapping))
            params.push_back("colormatrix=" + *v);

        // Only 10-bit and 12-bit 4:2:0 get the HDR10 entries; with yuv422p10le the colour names
        // are still written, but no mastering data.
        if (s.pix_fmt == "yuv420p10le" || s.pix_fmt == "yuv420p12le") {
            params.push_back("hdr10_opt=" + std::string(one_or_zero(s.hdr10_opt)));
            if (const auto* md = video.master_display()) {
                const MasteringDisplay m = mastering_display(*md);
                params.push_back("master-display=G" + m.green + "B" + m.blue + "R" + m.red + "WP" + m.white + "L" +
                                 m.luminance);
                // Kept in the record, so the queued video says what was written.
                s.hdr10 = true;
            }
            if (const auto cll = video.cll()) {
                params.push_back("max-cll=" + *cll);
                s.hdr10 = true;
            }
            // Stays after the two blocks above, since either may turn the flag on; written
            // earlier, it could say hdr10=0 beside a master-display entry.
            params.push_back("hdr10=" + std::string(one_or_zero(s.hdr10)));
        }

        if (const auto loc = chroma_location(video)) params.push_back("chromaloc=" + std::to_string(*loc));
    }

    if (!s.hdr10plus_metadata.empty()) {
        // The inner quotes keep a colon in the path, as after a Windows drive letter, from ending
        // the entry, because colons separate the entries of the list.
        params.push_back("dhdr10-info='" + s.hdr10plus_metadata + "'");
        if (s.dhdr10_opt) params.emplace_back("dhdr10_opt=1");
    }
    if (s.intra_encoding) params.emplace_back("keyint=1");
    if (s.intra_refresh) params.emplace_back("intra-refresh=1");
    if (s.lossless) params.emplace_back("lossless=1");
    if (vs.maxrate) params.push_back("vbv-maxrate=" + std::to_string(*vs.maxrate));
    if (vs.bufsize) params.push_back("vbv-bufsize=" + std::to_string(*vs.bufsize));
    return params;
}

// The list always has entries, so the pass entries simply follow it.
std::string parameter_option(const std::vector<std::string>& params, std::string_view pass_entries = {}) {
    std::string list = tarvik::text::join(params, ":");
    // Entries aq-mode=2 and bframes=4 with "pass=2" become aq-mode=2:bframes=4:pass=2.
    if (!pass_entries.empty()) list += ":" + std::string(pass_entries);
    return "-x265-params " + quote_text(list);
}

}  // namespace

std::vector<Command> build(const Korvane& korvane) { return build_with(korvane, {}); }

std::vector<Command> build_with(const Korvane& korvane, const BuildContext& context) {
    Video& video = current_video(korvane);
    // Must be a reference: parameter_list sets hdr10 through it, and a copy would lose that
    // change.
    x265Settings& s = settings_as<x265Settings>(video);

    const auto parts = generate_all(korvane, {.encoder = "libx265"}, context.platform);

    std::string options;
    // Empty and "default" both mean that no option is written.
    if (!s.tune.empty() && s.tune != "default") options += "-tune:v " + quote_word(s.tune);
    if (!s.profile.empty() && s.profile != "default") options = join_line({options, "-profile:v " + quote_word(s.profile)});
    const std::string beginning = join_line({parts.beginning, options});

    // Shared by all three variants below, so both passes of a two-pass encode run with the same
    // x265 settings apart from their pass entries.
    const std::vector<std::string> params = parameter_list(video, s);
    return x26x_commands(video, x26x_rate(s), beginning,
                         {.first_pass = parameter_option(params, "pass=1:no-slow-firstpass=1"),
                          .second_pass = parameter_option(params, "pass=2"),
                          .single_pass = parameter_option(params)},
                         parts, context);
}

}  // namespace korvane::encoders::hevc_x265
