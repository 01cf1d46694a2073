#pragma once
// `VCEENCCAVC`, the "Quality" panel of "AVC (VCEEncC)": the VCEEncC HEVC
// panel with a profile instead of the tier, B frames, the AVC levels and no
// HDR10+ copy.

#include "korvane/encoders/vceencc_hevc/settings_panel.h"

namespace korvane::encoders::vceencc_avc {

class VCEENCCAVC : public vceencc_hevc::VCEFamily {
    Q_OBJECT
public:
    VCEENCCAVC(QWidget* parent, MainPage& main, KorvaneApp& app);

    static vceencc_hevc::VCEVariant variant();
};

}  // namespace korvane::encoders::vceencc_avc
