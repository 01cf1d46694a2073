#include "korvane/encoders/qsvencc_hevc/settings_panel.h"

#include "korvane/encoders/common/settings_panel_list.h"

namespace korvane::encoders::qsvencc_hevc {

QSVEnc::QSVEnc(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : QSVEncFamily(parent, main_page, application, "qsvencc_hevc", {}) {}

// The panel's entry in the encoder list (encoders/encoder_list.h).
constinit const PanelDeclaration panel = declare_panel<QSVEnc>();

}  // namespace korvane::encoders::qsvencc_hevc
