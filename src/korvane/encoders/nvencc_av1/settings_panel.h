#pragma once
// `NVENCC` of "AV1 (NVEncC)": the NVEncC HEVC panel with B frames up to 7,
// the plain "Advanced" caption and a warning icon beside the options link.

#include "korvane/encoders/common/settings_panel_nvencc.h"

namespace korvane::encoders::nvencc_av1 {

class NVENCC : public nvencc::NVEncCFamily {
    Q_OBJECT
public:
    NVENCC(QWidget* parent, MainPage& main, KorvaneApp& app);

    static const nvencc::NVEncCVariant variant;
    static PanelTable table() { return NVEncCFamily::table(variant); }
};

}  // namespace korvane::encoders::nvencc_av1
