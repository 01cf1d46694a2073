#pragma once
// `Copy`, the "Quality" panel of "Copy": the video track is taken as it is,
// so the panel only says so and offers the custom options line.

#include "korvane/encoders/common/settings_panel.h"

namespace korvane::encoders::copy {

class Copy : public SettingPanel {
    Q_OBJECT
public:
    Copy(QWidget* parent, MainPage& main, KorvaneApp& app);

    static PanelTable table();
};

}  // namespace korvane::encoders::copy
