#pragma once
// `QSVEnc`, the "Quality" panel of "HEVC (QSVEncC)": the QSVEncC panel in full
// (HDR10+ copy, the experimental notice).

#include "korvane/encoders/common/settings_panel_qsvencc.h"

namespace korvane::encoders::qsvencc_hevc {

class QSVEnc : public qsvencc::QSVEncFamily {
    Q_OBJECT
public:
    QSVEnc(QWidget* parent, MainPage& main, KorvaneApp& app);

    static PanelTable table() { return QSVEncFamily::table({}); }
};

}  // namespace korvane::encoders::qsvencc_hevc
