#pragma once
// `QSVEncH264`, the "Quality" panel of "AVC (QSVEncC)": the QSVEncC HEVC
// panel with a profile choice and the AVC levels, without the HDR10+ copy.

#include "korvane/encoders/qsvencc_hevc/settings_panel.h"

namespace korvane::encoders::qsvencc_avc {

class QSVEncH264 : public qsvencc_hevc::QSVEncFamily {
    Q_OBJECT
public:
    QSVEncH264(QWidget* parent, MainPage& main, KorvaneApp& app);

    static const qsvencc_hevc::QSVEncVariant variant;
};

}  // namespace korvane::encoders::qsvencc_avc
