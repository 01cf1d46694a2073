#pragma once
// `NVENCC`, the "Quality" panel of "HEVC (NVEncC)": the NVEncC panel in full
// (tier, "10-bit" rule, HDR10+ copy, B frames up to 5).

#include "korvane/encoders/common/settings_panel_nvencc.h"

namespace korvane::encoders::nvencc_hevc {

class NVENCC : public nvencc::NVEncCFamily {
    Q_OBJECT
public:
    NVENCC(QWidget* parent, MainPage& main, KorvaneApp& app);

    static PanelTable table() { return NVEncCFamily::table({}); }
};

}  // namespace korvane::encoders::nvencc_hevc
