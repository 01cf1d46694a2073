#pragma once
// `VP9`, the "Quality" panel of "VP9": speed, quality deadline, bit depth,
// the coding profile (kept by position) and tiles beside the CRF or bitrate
// group, and the pass and threading checkboxes.

#include <string>
#include <vector>

#include "korvane/encoders/common/settings_panel.h"

namespace korvane::encoders::vp9 {

extern const std::vector<std::string> recommended_bitrates;
extern const std::vector<std::string> recommended_crfs;
extern const std::vector<std::string> pix_fmts;
extern const std::vector<std::string> profiles;

class VP9 : public SettingPanel {
    Q_OBJECT
public:
    VP9(QWidget* parent, MainPage& main, KorvaneApp& app);

    static PanelTable table();

};

}  // namespace korvane::encoders::vp9
