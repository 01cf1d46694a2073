/*
 * Describes the panel as differences from the shared NVEncC family. Fields the variant does not
 * name keep their defaults, and both the constructor and table() take that same record.
 */
#include "korvane/encoders/nvencc_avc/settings_panel.h"

#include "korvane/encoders/common/settings_panel_list.h"

namespace korvane::encoders::nvencc_avc {

const nvencc::NVEncCVariant NVENCCAVC::variant = {
    .tier = false, .ten_bit = false, .copy_hdr10 = false, .last_b_frames = 4};

NVENCCAVC::NVENCCAVC(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : NVEncCFamily(parent, main_page, application, "nvencc_avc", variant) {}

// The panel's entry in the encoder list (encoders/encoder_list.h).
constinit const PanelDeclaration panel = declare_panel<NVENCCAVC>();

}  // namespace korvane::encoders::nvencc_avc
