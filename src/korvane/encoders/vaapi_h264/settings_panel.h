#pragma once
// `VAAPIH264`, the "Quality" panel of "VAAPI H264": the VA-API panel with the
// level, async depth and AUD rows.

#include "korvane/encoders/common/settings_panel_vaapi.h"

namespace korvane::encoders::vaapi_h264 {

class VAAPIH264 : public vaapi::VAAPIFamily {
    Q_OBJECT
public:
    VAAPIH264(QWidget* parent, MainPage& main, KorvaneApp& app);

    static PanelTable table() { return VAAPIFamily::table(true); }
};

}  // namespace korvane::encoders::vaapi_h264
