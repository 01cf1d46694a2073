/*
 * Describes the panel as differences from the shared QSVEncC family. Fields the variant does not
 * name keep their defaults, and both the constructor and table() take that same record.
 */
#include "korvane/encoders/qsvencc_avc/settings_panel.h"

#include "korvane/encoders/common/settings_panel_list.h"

namespace korvane::encoders::qsvencc_avc {

const qsvencc::QSVEncVariant QSVEncH264::variant = {.profile = true, .avc_levels = true, .copy_hdr10 = false};

QSVEncH264::QSVEncH264(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : QSVEncFamily(parent, main_page, application, "qsvencc_avc", variant) {}

// The panel's entry in the encoder list (encoders/encoder_list.h).
constinit const PanelDeclaration panel = declare_panel<QSVEncH264>();

}  // namespace korvane::encoders::qsvencc_avc
