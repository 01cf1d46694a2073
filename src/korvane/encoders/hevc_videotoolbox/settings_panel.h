#pragma once
// `HEVCVideoToolbox`, the "Quality" panel of "HEVC (Video Toolbox)": the
// H.264 panel with a 10-bit format and the HEVC profiles.

#include "korvane/encoders/common/settings_panel_videotoolbox.h"

namespace korvane::encoders::hevc_videotoolbox {

class HEVCVideoToolbox : public videotoolbox::VideoToolboxFamily {
    Q_OBJECT
public:
    HEVCVideoToolbox(QWidget* parent, MainPage& main, KorvaneApp& app);

    static videotoolbox::VideoToolboxVariant variant();
    static PanelTable table() { return VideoToolboxFamily::table(variant()); }
};

}  // namespace korvane::encoders::hevc_videotoolbox
