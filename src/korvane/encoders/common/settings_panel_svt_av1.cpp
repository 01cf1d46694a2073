/*
 * Supplies ready-made rows and lists for SVT-AV1 settings. Each function returns a new binding or
 * link by value, so a panel can still set its place or change it without affecting another panel.
 * The rate row is filled from the two lists defined here.
 */
#include "korvane/encoders/common/settings_panel_svt_av1.h"

#include "korvane/base/language.h"
#include "korvane/widgets/link_addresses.h"

namespace korvane::encoders::svt {

// The blanks line the hints up; a value is the text before the first blank.
const std::vector<std::string> recommended_bitrates = {
    "150k   (320x240p @ 30fps)",   "276k   (640x360p @ 30fps)",   "512k   (640x480p @ 30fps)",
    "1024k  (1280x720p @ 30fps)",  "1800k (1280x720p @ 60fps)",   "1800k (1920x1080p @ 30fps)",
    "3000k (1920x1080p @ 60fps)",  "6000k (2560x1440p @ 30fps)",  "9000k (2560x1440p @ 60fps)",
    "12000k (3840x2160p @ 30fps)", "18000k (3840x2160p @ 60fps)", "Custom"};

// The number must come first in each item, because the quality is read from the first word: "30 -
// standard" gives 30. "Custom" has to stand alone to be recognized.
const std::vector<std::string> recommended_qp = {
    "14", "15", "16", "17", "18", "19", "20", "21", "22", "23", "24 - recommended", "25", "26",
    "27", "28", "29", "30 - standard", "31", "32", "33", "34", "35", "36",
    "50 - \"I'm just testing to see if this works\"", "Custom"};

const std::vector<std::string> pix_fmts = {"8-bit: yuv420p", "10-bit: yuv420p10le"};

// Has no extra first item, so the fourteen items are just 0 to 13, and the chosen text is what
// gets stored.
Binding speed_row() { return combo("speed", "Preset", number_items(0, 13), {.tooltip = "Quality/Speed ratio modifier"}); }

Binding qp_mode_row() { return combo("qp_mode", "Quantization Mode", {"qp", "crf"}, {.tooltip = "Use CRF or QP"}); }

// The text is split at each colon, so "opt=1:opt2=0" is stored as the two entries "opt=1" and
// "opt2=0".
Binding svtav1_params_row() {
    return param_line("svtav1_params", "Additional svt av1 params",
                      t("Extra svt av1 params in opt=1:opt2=0 format") + ",\n" + t("cannot modify generated settings"),
                      {.label_width = 200});
}

// The quality widget is named "qp" whichever quantization mode is chosen; the choice between QP
// and CRF is a field of its own.
Binding rate_row() {
    return rate_group({.bitrates = recommended_bitrates, .qps = recommended_qp, .qp_name = "qp"});
}

std::pair<std::string, std::string> guide() {
    return {std::string(addresses::svt_av1_guide_page()), "SVT-AV1 Encoding Guide"};
}

}  // namespace korvane::encoders::svt
