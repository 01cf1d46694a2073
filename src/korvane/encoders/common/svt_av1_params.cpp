/*
 * Formats the SVT-AV1 parameter list as an FFmpeg option and adds HDR entries to it.
 */
#include "korvane/encoders/common/svt_av1_params.h"

#include "korvane/encoders/common/hdr_metadata.h"
#include "korvane/encoders/common/quoting.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

// The result carries its own space at both ends, and an empty list still yields the option.
std::string svtav1_params_option(const std::vector<std::string>& entries) {
    return " -svtav1-params " + quote_text(tarvik::text::join(entries, ":")) + " ";
}

void append_av1_hdr_params(std::vector<std::string>& params, const Video& video, std::string_view pix_fmt) {
    if (video.video_settings.remove_hdr) return;
    for (auto& entry : av1_hdr_entries(video, pix_fmt)) params.push_back(std::move(entry));
}

}  // namespace korvane
