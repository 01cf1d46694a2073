#pragma once
// `AVC`, the "Quality" panel of "AVC (x264)": preset, tune, profile and bit
// depth beside the rate group; no couplings and no HDR options.

#include <string>
#include <vector>

#include "korvane/encoders/common/settings_panel.h"

namespace korvane::encoders::avc_x264 {

extern const std::vector<std::string> presets;
extern const std::vector<std::string> recommended_bitrates;
extern const std::vector<std::string> recommended_crfs;
extern const std::vector<std::string> pix_fmts;

class AVC : public SettingPanel {
    Q_OBJECT
public:
    AVC(QWidget* parent, MainPage& main, KorvaneApp& app);

    static PanelTable table();

    // Nothing to gate: a change of the Remove HDR choice only refreshes.
    bool has_setting_change() const override { return true; }
    void setting_change(bool update = true) override;

};

}  // namespace korvane::encoders::avc_x264
