#pragma once
// What the SVT-AV1 and AVIF builders share: the "-svtav1-params" option, the
// HDR entries of its list and the choice of rate mode.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/models/record.h"
#include "korvane/models/video.h"

namespace korvane {

// " -svtav1-params "a=1:b=2" " with the entries joined by ":".
std::string svtav1_params_option(const std::vector<std::string>& entries);

// Adds the entries of av1_hdr_entries to `params`, unless the video's HDR is removed.
void append_av1_hdr_params(std::vector<std::string>& params, const Video& video, std::string_view pix_fmt);

struct SvtAv1Rate {
    std::string option;  // "-b:v 6000k" or "-qp 24"
    std::string mode;    // "bitrate" or "QP", for the command names
};

// A set bitrate wins over the quantiser, written with `qp_mode` as its option;
// nothing when neither is set.
std::optional<SvtAv1Rate> svtav1_rate(const std::optional<std::string>& bitrate, const std::optional<Number>& qp,
                                      const std::string& qp_mode);

}  // namespace korvane
