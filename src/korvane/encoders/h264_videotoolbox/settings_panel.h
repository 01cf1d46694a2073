#pragma once
// `H264VideoToolbox`, the "Quality" panel of "H264 (Video Toolbox)": the
// VideoToolbox panel with the 8-bit format and the AVC profiles.

#include "korvane/encoders/common/settings_panel_videotoolbox.h"

namespace korvane::encoders::h264_videotoolbox {

class H264VideoToolbox : public videotoolbox::VideoToolboxFamily {
    Q_OBJECT
public:
    H264VideoToolbox(QWidget* parent, MainPage& main, KorvaneApp& app);

    static videotoolbox::VideoToolboxVariant variant();
    static PanelTable table() { return VideoToolboxFamily::table(variant()); }
};

}  // namespace korvane::encoders::h264_videotoolbox
