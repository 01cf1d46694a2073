#pragma once
// `VAAPIHEVC`, the "Quality" panel of "VAAPI HEVC": the VA-API H.264 panel for HEVC.

#include "korvane/encoders/vaapi_h264/settings_panel.h"

namespace korvane::encoders::vaapi_hevc {

class VAAPIHEVC : public vaapi_h264::VAAPIFamily {
    Q_OBJECT
public:
    VAAPIHEVC(QWidget* parent, MainPage& main, KorvaneApp& app);
};

}  // namespace korvane::encoders::vaapi_hevc
