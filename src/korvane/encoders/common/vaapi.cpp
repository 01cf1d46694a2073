#include "korvane/encoders/common/vaapi.h"

#include <type_traits>

#include "korvane/encoders/common/ffmpeg_assembly.h"
#include "korvane/encoders/common/quoting.h"

namespace korvane {

std::string vaapi_input_options(const std::string& device) {
    return "-init_hw_device " + quote_text("vaapi=hwdev:" + device) +
           " -hwaccel vaapi -hwaccel_device hwdev -hwaccel_output_format vaapi";
}

template <class Settings>
std::vector<Command> build_vaapi(const Korvane& korvane, const BuildContext& context, const std::string& encoder) {
    constexpr bool full = std::is_base_of_v<VAAPIRecord<Settings>, Settings>;
    Video& video = current_video(korvane);
    const Settings& s = settings_as<Settings>(video);

    // Only the H.264 and HEVC encoders have a "-qp" of their own; VP9 and
    // MPEG-2 take their constant quantiser from the general quality option.
    const auto rate = bitrate_or_qp(s.bitrate, s.qp, full ? "qp" : "global_quality:v");
    if (!rate) return {};

    // OpenCL off, so HDR removal takes the VA-API tone mapper.
    const auto parts = generate_all(
        korvane,
        {.encoder = encoder, .vaapi = true, .start_extra = vaapi_input_options(s.vaapi_device), .enable_opencl = false},
        context.platform);

    std::string options = "-rc_mode " + quote_word(s.rc_mode);
    if constexpr (full) options += " -async_depth " + quote_word(s.async_depth);
    options += " -b_depth " + quote_word(s.b_depth) + " -idr_interval " + quote_word(s.idr_interval);
    std::string after;
    if constexpr (full)
        if (s.aud) after += " -aud 1";
    if (s.low_power) after += " -low_power 1";
    // FFmpeg takes no "auto" level: the encoder chooses when none is written.
    if constexpr (full)
        if (is_set(s.level) && *s.level != "auto") after += " -level " + quote_word(*s.level);

    const std::string line = join_line({parts.beginning, options, generate_color_details(korvane),
                                        "-filter_hw_device hwdev", after, rate->option, s.extra, parts.ending});
    return {ffmpeg_command(line, rate->mode, context)};
}

template std::vector<Command> build_vaapi<VAAPIH264Settings>(const Korvane&, const BuildContext&, const std::string&);
template std::vector<Command> build_vaapi<VAAPIHEVCSettings>(const Korvane&, const BuildContext&, const std::string&);
template std::vector<Command> build_vaapi<VAAPIVP9Settings>(const Korvane&, const BuildContext&, const std::string&);
template std::vector<Command> build_vaapi<VAAPIMPEG2Settings>(const Korvane&, const BuildContext&, const std::string&);

}  // namespace korvane
