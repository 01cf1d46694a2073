#pragma once
// What the SVT-AV1 and AVIF panels share: the rate lists, the pixel formats,
// the "Preset" and "Quantization Mode" rows, the rate group, the parameter
// line and the guide link.

#include <string>
#include <utility>
#include <vector>

#include "korvane/encoders/common/settings_panel.h"

namespace korvane::encoders::svt {

extern const std::vector<std::string> recommended_bitrates;
extern const std::vector<std::string> recommended_qp;
extern const std::vector<std::string> pix_fmts;

Binding speed_row();
Binding qp_mode_row();
Binding svtav1_params_row();
Binding rate_row();
// The SVT-AV1 guide link.
std::pair<std::string, std::string> guide();

}  // namespace korvane::encoders::svt
