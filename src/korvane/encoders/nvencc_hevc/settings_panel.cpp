#include "korvane/encoders/nvencc_hevc/settings_panel.h"

#include "korvane/encoders/common/settings_panel_list.h"

namespace korvane::encoders::nvencc_hevc {

NVENCC::NVENCC(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : NVEncCFamily(parent, main_page, application, "nvencc_hevc", {}) {}

// The panel's entry in the encoder list (encoders/encoder_list.h).
constinit const PanelDeclaration panel = declare_panel<NVENCC>();

}  // namespace korvane::encoders::nvencc_hevc
