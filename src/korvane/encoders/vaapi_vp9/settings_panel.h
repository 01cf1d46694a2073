#pragma once
// `VAAPIVP9`, the "Quality" panel of "VAAPI VP9": the VA-API H.264
// panel for VP9, without the level, async depth and AUD rows.

#include "korvane/encoders/common/settings_panel_vaapi.h"

namespace korvane::encoders::vaapi_vp9 {

class VAAPIVP9 : public vaapi::VAAPIFamily {
    Q_OBJECT
public:
    VAAPIVP9(QWidget* parent, MainPage& main, KorvaneApp& app);

    static PanelTable table() { return VAAPIFamily::table(false); }
};

}  // namespace korvane::encoders::vaapi_vp9
