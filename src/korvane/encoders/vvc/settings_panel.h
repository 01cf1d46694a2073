#pragma once
// `VVC`, the "Quality" panel of "VVC": preset, tier, level and bit depth
// beside the QP or bitrate group, and an "Advanced" section with the muxing
// queue and a free list of extra encoder parameters.

#include <string>
#include <vector>

#include "korvane/encoders/common/settings_panel.h"

namespace korvane::encoders::vvc {

extern const std::vector<std::string> presets;
extern const std::vector<std::string> recommended_bitrates;
extern const std::vector<std::string> recommended_qps;
extern const std::vector<std::string> pix_fmts;

class VVC : public SettingPanel {
    Q_OBJECT
public:
    VVC(QWidget* parent, MainPage& main, KorvaneApp& app);

    static PanelTable table();

    // No option depends on the source yet; a change of the Remove HDR choice
    // or of the bit depth refreshes the page with its preview.
    bool has_setting_change() const override { return true; }
    void setting_change(bool update = true) override { setting_change(update, false); }
    void setting_change(bool update, bool pix_change);
    void new_source() override;

};

}  // namespace korvane::encoders::vvc
