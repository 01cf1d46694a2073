#pragma once
// The construction the three VCEEncC panels share (`VCEENCC` of HEVC and of
// AV1, `VCEENCCAVC`): one table of VCEEncC options with the pre-analysis
// rows, the Q limits that follow the mode, the device list of the
// configuration's VCEEncC query and the page. The panels differ only in what
// a `VCEVariant` names.

#include <string>
#include <vector>

#include "korvane/encoders/common/settings_panel_bases.h"

namespace korvane::encoders::vceencc {

extern const std::vector<std::string> presets;

struct VCEVariant {
    enum class Second { Tier, Profile, BitrateMode };
    std::vector<std::string> presets = vceencc::presets;
    Second second = Second::Tier;  // the left column's second row
    bool vbaq_tooltip = true;
    bool b_frames = false;     // the AVC "B Frames" combo
    bool avc_levels = false;   // the levels up to "5.2"
    bool copy_hdr10 = true;
    bool wide_cqp = true;      // the CQP combo at 250 pixels
    bool warning = false;      // the warning icon beside the options link
    int row_shift = 0;         // the AVC panel's rows from the pre-analysis area on sit one lower
};

class VCEFamily : public VCEPanel {
    Q_OBJECT
public:
    VCEFamily(QWidget* parent, MainPage& main, KorvaneApp& app, std::string profile_name, VCEVariant variant);

    static PanelTable table(const VCEVariant& variant);
};

}  // namespace korvane::encoders::vceencc
