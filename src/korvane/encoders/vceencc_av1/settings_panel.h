#pragma once
// `VCEENCC` of "AV1 (VCEEncC)": the VCEEncC HEVC panel with the "slower"
// preset, a bitrate mode instead of the tier and a warning icon beside the
// options link.

#include "korvane/encoders/common/settings_panel_vceencc.h"

namespace korvane::encoders::vceencc_av1 {

extern const std::vector<std::string> presets;

class VCEENCC : public vceencc::VCEFamily {
    Q_OBJECT
public:
    VCEENCC(QWidget* parent, MainPage& main, KorvaneApp& app);

    static vceencc::VCEVariant variant();
    static PanelTable table() { return VCEFamily::table(variant()); }
};

}  // namespace korvane::encoders::vceencc_av1
