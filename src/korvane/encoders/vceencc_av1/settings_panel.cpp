/*
 * Sets up the shared VCEEncC panel for AV1 by passing it a variant.
 */
#include "korvane/encoders/vceencc_av1/settings_panel.h"

#include "korvane/encoders/common/settings_panel_list.h"

namespace korvane::encoders::vceencc_av1 {

// The vector is filled during start-up, so `variant` must not be called from another unit's static
// initialisers.
const std::vector<std::string> presets = {"balanced", "fast", "slow", "slower"};

vceencc::VCEVariant VCEENCC::variant() {
    return {.presets = presets, .second = vceencc::VCEVariant::Second::BitrateMode, .warning = true};
}

VCEENCC::VCEENCC(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : VCEFamily(parent, main_page, application, "vceencc_av1", variant()) {}

// The panel's entry in the encoder list (encoders/encoder_list.h).
constinit const PanelDeclaration panel = declare_panel<VCEENCC>();

}  // namespace korvane::encoders::vceencc_av1
