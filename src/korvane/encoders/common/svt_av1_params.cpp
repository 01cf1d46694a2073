#include "korvane/encoders/common/svt_av1_params.h"

#include "korvane/encoders/common/hdr_metadata.h"
#include "korvane/encoders/common/quoting.h"

namespace korvane {

std::string svtav1_params_option(const std::vector<std::string>& entries) {
    std::string list;
    for (const auto& entry : entries) {
        if (!list.empty()) list += ':';
        list += entry;
    }
    return " -svtav1-params " + quote_text(list) + " ";
}

void append_av1_hdr_params(std::vector<std::string>& params, const Video& video, std::string_view pix_fmt) {
    if (video.video_settings.remove_hdr) return;
    for (auto& entry : av1_hdr_entries(video, pix_fmt)) params.push_back(std::move(entry));
}

}  // namespace korvane
