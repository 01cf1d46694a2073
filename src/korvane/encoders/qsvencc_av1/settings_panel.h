#pragma once
// `QSVAV1Enc`, the "Quality" panel of "AV1 (QSVEncC)": the QSVEncC HEVC
// panel without the experimental notice.

#include "korvane/encoders/common/settings_panel_qsvencc.h"

namespace korvane::encoders::qsvencc_av1 {

class QSVAV1Enc : public qsvencc::QSVEncFamily {
    Q_OBJECT
public:
    QSVAV1Enc(QWidget* parent, MainPage& main, KorvaneApp& app);

    static const qsvencc::QSVEncVariant variant;
    static PanelTable table() { return QSVEncFamily::table(variant); }
};

}  // namespace korvane::encoders::qsvencc_av1
