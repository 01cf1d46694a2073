#include "korvane/encoders/vceencc_hevc/settings_panel.h"

#include "korvane/encoders/common/settings_panel_list.h"

namespace korvane::encoders::vceencc_hevc {

VCEENCC::VCEENCC(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : VCEFamily(parent, main_page, application, "vceencc_hevc", {}) {}

// The panel's entry in the encoder list (encoders/encoder_list.h).
constinit const PanelDeclaration panel = declare_panel<VCEENCC>();

}  // namespace korvane::encoders::vceencc_hevc
