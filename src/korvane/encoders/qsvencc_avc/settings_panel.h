#pragma once
// `QSVEncH264`, the "Quality" panel of "AVC (QSVEncC)": the QSVEncC HEVC
// panel with a profile choice and the AVC levels, without the HDR10+ copy.

#include "korvane/encoders/common/settings_panel_qsvencc.h"

namespace korvane::encoders::qsvencc_avc {

class QSVEncH264 : public qsvencc::QSVEncFamily {
    Q_OBJECT
public:
    QSVEncH264(QWidget* parent, MainPage& main, KorvaneApp& app);

    static const qsvencc::QSVEncVariant variant;
    static PanelTable table() { return QSVEncFamily::table(variant); }
};

}  // namespace korvane::encoders::qsvencc_avc
