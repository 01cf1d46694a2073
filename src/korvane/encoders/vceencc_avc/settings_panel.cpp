/*
 * Sets up the shared VCEEncC panel for AVC by passing it a variant.
 */
#include "korvane/encoders/vceencc_avc/settings_panel.h"

#include "korvane/encoders/common/settings_panel_list.h"

namespace korvane::encoders::vceencc_avc {

// Both the constructor and the static `table` take their variant from here, so a change reaches
// the two alike. Presets are not set and keep the variant's default.
vceencc::VCEVariant VCEENCCAVC::variant() {
    return {.second = vceencc::VCEVariant::Second::Profile,
            .vbaq_tooltip = false,
            .b_frames = true,
            .avc_levels = true,
            .copy_hdr10 = false,
            .wide_cqp = false,
            .row_shift = 1};
}

VCEENCCAVC::VCEENCCAVC(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : VCEFamily(parent, main_page, application, "vceencc_avc", variant()) {}

// The panel's entry in the encoder list (encoders/encoder_list.h).
constinit const PanelDeclaration panel = declare_panel<VCEENCCAVC>();

}  // namespace korvane::encoders::vceencc_avc
