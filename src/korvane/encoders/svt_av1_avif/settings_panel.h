#pragma once
// `SVT_AV1_AVIF`, the "Quality" panel of "AVIF (SVT AV1)": the SVT-AV1 panel
// without tiles, scene detection, muxing queue and passes, since an AVIF
// image is one single-pass command.

#include "korvane/encoders/common/settings_panel.h"

namespace korvane::encoders::svt_av1_avif {

class SVT_AV1_AVIF : public SettingPanel {
    Q_OBJECT
public:
    SVT_AV1_AVIF(QWidget* parent, MainPage& main, KorvaneApp& app);

    static PanelTable table();

};

}  // namespace korvane::encoders::svt_av1_avif
