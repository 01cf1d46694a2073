#pragma once
// `HEVC`, the "Quality" panel of "HEVC (x265)": its table of controls, the
// preset and tune couplings of the B-frame, B-adapt, adaptive-quantization and
// frame-thread choices, the HDR10 gating on bit depth, colour space and
// mastering data, and the HDR10+ metadata file with its background extraction.

#include <string>
#include <vector>

#include "korvane/encoders/common/settings_panel.h"

namespace korvane::encoders::hevc_x265 {

extern const std::vector<std::string> presets;
extern const std::vector<std::string> tunes;
extern const std::vector<std::string> profiles;
extern const std::vector<std::string> recommended_bitrates;
extern const std::vector<std::string> recommended_crfs;
extern const std::vector<std::string> pix_fmts;

class HEVC : public SettingPanel {
    Q_OBJECT
public:
    HEVC(QWidget* parent, MainPage& main, KorvaneApp& app);

    // The panel's controls, in the order they are made.
    static PanelTable table();

    // The preset and tune set the controls they drive; neither refreshes by itself.
    void preset_update();
    void tune_update();

    // The HDR10 gating; `pix_change` when the bit depth changed.
    bool has_setting_change() const override { return true; }
    void setting_change(bool update = true) override { setting_change(update, false); }
    void setting_change(bool update, bool pix_change);
    void new_source() override;

    void set_mode(QAbstractButton* button) override { set_mode_from(button); }
};

}  // namespace korvane::encoders::hevc_x265
