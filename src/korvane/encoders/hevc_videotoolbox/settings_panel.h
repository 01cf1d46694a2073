#pragma once
// `HEVCVideoToolbox`, the "Quality" panel of "HEVC (Video Toolbox)": the
// H.264 panel with a 10-bit format and the HEVC profiles.

#include "korvane/encoders/h264_videotoolbox/settings_panel.h"

namespace korvane::encoders::hevc_videotoolbox {

class HEVCVideoToolbox : public h264_videotoolbox::VideoToolboxFamily {
    Q_OBJECT
public:
    HEVCVideoToolbox(QWidget* parent, MainPage& main, KorvaneApp& app);

    static h264_videotoolbox::VideoToolboxVariant variant();
};

}  // namespace korvane::encoders::hevc_videotoolbox
