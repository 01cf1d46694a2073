#include "korvane/encoders/vceencc_av1/settings_panel.h"

namespace korvane::encoders::vceencc_av1 {

const std::vector<std::string> presets = {"balanced", "fast", "slow", "slower"};

vceencc_hevc::VCEVariant VCEENCC::variant() {
    return {.presets = presets, .second = vceencc_hevc::VCEVariant::Second::BitrateMode, .warning = true};
}

VCEENCC::VCEENCC(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : VCEFamily(parent, main_page, application, "vceencc_av1", variant()) {}

}  // namespace korvane::encoders::vceencc_av1
