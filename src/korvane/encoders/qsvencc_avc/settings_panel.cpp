#include "korvane/encoders/qsvencc_avc/settings_panel.h"

namespace korvane::encoders::qsvencc_avc {

const qsvencc_hevc::QSVEncVariant QSVEncH264::variant = {.profile = true, .avc_levels = true, .copy_hdr10 = false};

QSVEncH264::QSVEncH264(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : QSVEncFamily(parent, main_page, application, "qsvencc_avc", variant) {}

}  // namespace korvane::encoders::qsvencc_avc
