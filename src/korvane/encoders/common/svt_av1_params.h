#pragma once
// What the SVT-AV1 and AVIF builders share: the "-svtav1-params" option and
// the HDR entries of its list.

#include <string>
#include <string_view>
#include <vector>

#include "korvane/models/video.h"

namespace korvane {

// " -svtav1-params "a=1:b=2" " with the entries joined by ":".
std::string svtav1_params_option(const std::vector<std::string>& entries);

// Adds the entries of av1_hdr_entries to `params`, unless the video's HDR is removed.
void append_av1_hdr_params(std::vector<std::string>& params, const Video& video, std::string_view pix_fmt);

}  // namespace korvane
