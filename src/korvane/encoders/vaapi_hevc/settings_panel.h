#pragma once
// `VAAPIHEVC`, the "Quality" panel of "VAAPI HEVC": the VA-API H.264 panel for HEVC.

#include "korvane/encoders/common/settings_panel_vaapi.h"

namespace korvane::encoders::vaapi_hevc {

class VAAPIHEVC : public vaapi::VAAPIFamily {
    Q_OBJECT
public:
    VAAPIHEVC(QWidget* parent, MainPage& main, KorvaneApp& app);

    static PanelTable table() { return VAAPIFamily::table(true); }
};

}  // namespace korvane::encoders::vaapi_hevc
