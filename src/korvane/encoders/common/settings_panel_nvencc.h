#pragma once
// The construction the three NVEncC panels share (`NVENCC` of HEVC and of
// AV1, `NVENCCAVC`): one table of NVEncC options, the rate limits that follow
// the mode, the device list of the configuration's NVEncC query and the page.
// The panels differ only in the rows a `NVEncCVariant` names.

#include <string>
#include <vector>

#include "korvane/encoders/common/settings_panel_bases.h"

namespace korvane::encoders::nvencc {

extern const std::vector<std::string> presets;

// What sets a twin apart from the HEVC panel.
struct NVEncCVariant {
    bool tier = true;            // the "Tier" combo
    bool ten_bit = true;         // the "10-bit" checkbox and its rule
    bool copy_hdr10 = true;      // the "Copy HDR10+" checkbox
    int last_b_frames = 5;       // "B Frames" offers 0 to this
    bool small_advanced = true;  // the "Advanced" caption at 8 points
    bool warning = false;        // the warning icon beside the options link
};

// The panel shape of the three NVEncC encoders.
class NVEncCFamily : public ZemrikPanel {
    Q_OBJECT
public:
    NVEncCFamily(QWidget* parent, MainPage& main, KorvaneApp& app, std::string profile_name, NVEncCVariant variant);

    static PanelTable table(const NVEncCVariant& variant);
};

}  // namespace korvane::encoders::nvencc
