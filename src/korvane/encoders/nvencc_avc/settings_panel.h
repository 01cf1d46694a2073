#pragma once
// `NVENCCAVC`, the "Quality" panel of "AVC (NVEncC)": the NVEncC HEVC panel
// without the tier, the "10-bit" rule and the HDR10+ copy, with B frames up to 4.

#include "korvane/encoders/nvencc_hevc/settings_panel.h"

namespace korvane::encoders::nvencc_avc {

class NVENCCAVC : public nvencc_hevc::NVEncCFamily {
    Q_OBJECT
public:
    NVENCCAVC(QWidget* parent, MainPage& main, KorvaneApp& app);

    static const nvencc_hevc::NVEncCVariant variant;
};

}  // namespace korvane::encoders::nvencc_avc
