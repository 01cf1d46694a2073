#pragma once
// `AV1`, the "Quality" panel of "AV1 (AOM)": CPU use, row multithreading,
// tiles, usage and bit depth beside the CRF or bitrate group.

#include <string>
#include <vector>

#include "korvane/encoders/common/settings_panel.h"

namespace korvane::encoders::av1_aom {

extern const std::vector<std::string> recommended_bitrates;
extern const std::vector<std::string> recommended_crfs;
extern const std::vector<std::string> pix_fmts;

class AV1 : public SettingPanel {
    Q_OBJECT
public:
    AV1(QWidget* parent, MainPage& main, KorvaneApp& app);

    static PanelTable table();

};

}  // namespace korvane::encoders::av1_aom
