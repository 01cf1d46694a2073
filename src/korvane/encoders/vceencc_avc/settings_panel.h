#pragma once
// `VCEENCCAVC`, the "Quality" panel of "AVC (VCEEncC)": the VCEEncC HEVC
// panel with a profile instead of the tier, B frames, the AVC levels and no
// HDR10+ copy.

#include "korvane/encoders/common/settings_panel_vceencc.h"

namespace korvane::encoders::vceencc_avc {

class VCEENCCAVC : public vceencc::VCEFamily {
    Q_OBJECT
public:
    VCEENCCAVC(QWidget* parent, MainPage& main, KorvaneApp& app);

    static vceencc::VCEVariant variant();
    static PanelTable table() { return VCEFamily::table(variant()); }
};

}  // namespace korvane::encoders::vceencc_avc
