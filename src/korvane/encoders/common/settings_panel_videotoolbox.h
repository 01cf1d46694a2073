#pragma once
// The construction the two VideoToolbox panels share; they differ in their
// pixel formats, profile items and profile tooltip.

#include <string>
#include <vector>

#include "korvane/encoders/common/settings_panel.h"

namespace korvane::encoders::videotoolbox {

extern const std::vector<std::string> recommended_bitrates;
extern const std::vector<std::string> recommended_qs;

struct VideoToolboxVariant {
    std::vector<std::string> pix_fmts;
    std::vector<std::string> profiles;  // by position: the line carries the position
    std::string profile_tooltip;
};

class VideoToolboxFamily : public SettingPanel {
    Q_OBJECT
public:
    VideoToolboxFamily(QWidget* parent, MainPage& main, KorvaneApp& app, std::string profile_name,
                       const VideoToolboxVariant& variant);

    static PanelTable table(const VideoToolboxVariant& variant);

};

}  // namespace korvane::encoders::videotoolbox
