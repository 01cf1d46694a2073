#include "korvane/encoders/nvencc_av1/settings_panel.h"

namespace korvane::encoders::nvencc_av1 {

const nvencc_hevc::NVEncCVariant NVENCC::variant = {.last_b_frames = 7, .small_advanced = false, .warning = true};

NVENCC::NVENCC(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : NVEncCFamily(parent, main_page, application, "nvencc_av1", variant) {}

}  // namespace korvane::encoders::nvencc_av1
