#pragma once
// `SVT_AV1`, the "Quality" panel of "AV1 (SVT AV1)": preset, tiles, scene
// detection, the QP or CRF choice and a free list of extra SVT-AV1
// parameters beside the rate group.

#include "korvane/encoders/common/settings_panel_svt_av1.h"

namespace korvane::encoders::svt_av1 {

class SVT_AV1 : public SettingPanel {
    Q_OBJECT
public:
    SVT_AV1(QWidget* parent, MainPage& main, KorvaneApp& app);

    static PanelTable table();

};

}  // namespace korvane::encoders::svt_av1
