/*
 * Passes one variant record and the name "qsvencc_av1" to the shared QSVEncC family. The
 * constructor and table() read the same variant, so a change to it reaches both.
 */
#include "korvane/encoders/qsvencc_av1/settings_panel.h"

#include "korvane/encoders/common/settings_panel_list.h"

namespace korvane::encoders::qsvencc_av1 {

const qsvencc::QSVEncVariant QSVAV1Enc::variant = {.notice = false, .stretch_row = 10};

QSVAV1Enc::QSVAV1Enc(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : QSVEncFamily(parent, main_page, application, "qsvencc_av1", variant) {}

// The panel's entry in the encoder list (encoders/encoder_list.h).
constinit const PanelDeclaration panel = declare_panel<QSVAV1Enc>();

}  // namespace korvane::encoders::qsvencc_av1
