#pragma once
// `NVENCCAVC`, the "Quality" panel of "AVC (NVEncC)": the NVEncC HEVC panel
// without the tier, the "10-bit" rule and the HDR10+ copy, with B frames up to 4.

#include "korvane/encoders/common/settings_panel_nvencc.h"

namespace korvane::encoders::nvencc_avc {

class NVENCCAVC : public nvencc::NVEncCFamily {
    Q_OBJECT
public:
    NVENCCAVC(QWidget* parent, MainPage& main, KorvaneApp& app);

    static const nvencc::NVEncCVariant variant;
    static PanelTable table() { return NVEncCFamily::table(variant); }
};

}  // namespace korvane::encoders::nvencc_avc
