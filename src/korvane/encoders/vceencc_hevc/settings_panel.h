#pragma once
// `VCEENCC` of "HEVC (VCEEncC)": the VCEEncC panel with the tier and the HDR10+
// copy.

#include "korvane/encoders/common/settings_panel_vceencc.h"

namespace korvane::encoders::vceencc_hevc {

class VCEENCC : public vceencc::VCEFamily {
    Q_OBJECT
public:
    VCEENCC(QWidget* parent, MainPage& main, KorvaneApp& app);

    static PanelTable table() { return VCEFamily::table({}); }
};

}  // namespace korvane::encoders::vceencc_hevc
