#include "korvane/encoders/vceencc_avc/settings_panel.h"

namespace korvane::encoders::vceencc_avc {

vceencc_hevc::VCEVariant VCEENCCAVC::variant() {
    return {.second = vceencc_hevc::VCEVariant::Second::Profile,
            .vbaq_tooltip = false,
            .b_frames = true,
            .avc_levels = true,
            .copy_hdr10 = false,
            .wide_cqp = false,
            .row_shift = 1};
}

VCEENCCAVC::VCEENCCAVC(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : VCEFamily(parent, main_page, application, "vceencc_avc", variant()) {}

}  // namespace korvane::encoders::vceencc_avc
