#pragma once
// `RAV1E`, the "Quality" panel of "AV1 (rav1e)": speed, tiles and bit depth
// beside the QP or bitrate group, and one pass or two for a bitrate encode.

#include <string>
#include <vector>

#include "korvane/encoders/common/settings_panel.h"

namespace korvane::encoders::rav1e {

extern const std::vector<std::string> recommended_bitrates;
extern const std::vector<std::string> recommended_qp;
extern const std::vector<std::string> pix_fmts;

class RAV1E : public SettingPanel {
    Q_OBJECT
public:
    RAV1E(QWidget* parent, MainPage& main, KorvaneApp& app);

    static PanelTable table();

};

}  // namespace korvane::encoders::rav1e
