#include "korvane/encoders/qsvencc_av1/settings_panel.h"

namespace korvane::encoders::qsvencc_av1 {

const qsvencc_hevc::QSVEncVariant QSVAV1Enc::variant = {.notice = false, .stretch_row = 10};

QSVAV1Enc::QSVAV1Enc(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : QSVEncFamily(parent, main_page, application, "qsvencc_av1", variant) {}

}  // namespace korvane::encoders::qsvencc_av1
