#pragma once
// `VAAPIMPEG2`, the "Quality" panel of "VAAPI MPEG2": the VA-API H.264
// panel for MPEG2, without the level, async depth and AUD rows.

#include "korvane/encoders/common/settings_panel_vaapi.h"

namespace korvane::encoders::vaapi_mpeg2 {

class VAAPIMPEG2 : public vaapi::VAAPIFamily {
    Q_OBJECT
public:
    VAAPIMPEG2(QWidget* parent, MainPage& main, KorvaneApp& app);

    static PanelTable table() { return VAAPIFamily::table(false); }
};

}  // namespace korvane::encoders::vaapi_mpeg2
