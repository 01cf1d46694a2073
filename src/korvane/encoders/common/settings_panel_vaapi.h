#pragma once
// The construction the four VA-API panels share: the device, FFmpeg's VA-API
// rate-control mode and options, and a QP value or a bitrate. The MPEG-2 and
// VP9 panels lack the level, async depth and AUD rows.

#include <string>

#include "korvane/encoders/common/settings_panel_bases.h"

namespace korvane::encoders::vaapi {

class VAAPIFamily : public VAAPIPanel {
    Q_OBJECT
public:
    // `full`: with "Level", "Async Depth" and "AUD".
    VAAPIFamily(QWidget* parent, MainPage& main, KorvaneApp& app, std::string profile_name, bool full);

    static PanelTable table(bool full);
};

}  // namespace korvane::encoders::vaapi
