/*
 * Passes one variant record and the name "nvencc_av1" to the shared NVEncC family. The constructor
 * and table() read the same variant, so a change to it reaches both.
 */
#include "korvane/encoders/nvencc_av1/settings_panel.h"

#include "korvane/encoders/common/settings_panel_list.h"

namespace korvane::encoders::nvencc_av1 {

const nvencc::NVEncCVariant NVENCC::variant = {.last_b_frames = 7, .small_advanced = false, .warning = true};

NVENCC::NVENCC(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : NVEncCFamily(parent, main_page, application, "nvencc_av1", variant) {}

// The panel's entry in the encoder list (encoders/encoder_list.h).
constinit const PanelDeclaration panel = declare_panel<NVENCC>();

}  // namespace korvane::encoders::nvencc_av1
