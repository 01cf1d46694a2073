#pragma once
// `QSVAV1Enc`, the "Quality" panel of "AV1 (QSVEncC)": the QSVEncC HEVC
// panel without the experimental notice.

#include "korvane/encoders/qsvencc_hevc/settings_panel.h"

namespace korvane::encoders::qsvencc_av1 {

class QSVAV1Enc : public qsvencc_hevc::QSVEncFamily {
    Q_OBJECT
public:
    QSVAV1Enc(QWidget* parent, MainPage& main, KorvaneApp& app);

    static const qsvencc_hevc::QSVEncVariant variant;
};

}  // namespace korvane::encoders::qsvencc_av1
