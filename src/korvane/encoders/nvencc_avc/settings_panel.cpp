#include "korvane/encoders/nvencc_avc/settings_panel.h"

namespace korvane::encoders::nvencc_avc {

const nvencc_hevc::NVEncCVariant NVENCCAVC::variant = {
    .tier = false, .ten_bit = false, .copy_hdr10 = false, .last_b_frames = 4};

NVENCCAVC::NVENCCAVC(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : NVEncCFamily(parent, main_page, application, "nvencc_avc", variant) {}

}  // namespace korvane::encoders::nvencc_avc
