#pragma once
// `VAAPIH264`, the "Quality" panel of "VAAPI H264", and the construction the
// other VA-API panels share: the device, FFmpeg's VA-API rate-control mode
// and options, and a QP value or a bitrate. The MPEG-2 and VP9 panels lack
// the level, async depth and AUD rows.

#include <string>

#include "korvane/encoders/common/settings_panel_bases.h"

namespace korvane::encoders::vaapi_h264 {

class VAAPIFamily : public VAAPIPanel {
    Q_OBJECT
public:
    // `full`: with "Level", "Async Depth" and "AUD".
    VAAPIFamily(QWidget* parent, MainPage& main, KorvaneApp& app, std::string profile_name, bool full);

    static PanelTable table(bool full);
};

class VAAPIH264 : public VAAPIFamily {
    Q_OBJECT
public:
    VAAPIH264(QWidget* parent, MainPage& main, KorvaneApp& app);
};

}  // namespace korvane::encoders::vaapi_h264
