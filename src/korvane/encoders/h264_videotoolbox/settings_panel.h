#pragma once
// `H264VideoToolbox`, the "Quality" panel of "H264 (Video Toolbox)", and the
// construction its HEVC twin shares; the twins differ in their pixel
// formats, profile items and profile tooltip.

#include <string>
#include <vector>

#include "korvane/encoders/common/settings_panel.h"

namespace korvane::encoders::h264_videotoolbox {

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

    void set_mode(QAbstractButton* button) override { set_mode_from(button); }
};

class H264VideoToolbox : public VideoToolboxFamily {
    Q_OBJECT
public:
    H264VideoToolbox(QWidget* parent, MainPage& main, KorvaneApp& app);

    static VideoToolboxVariant variant();
};

}  // namespace korvane::encoders::h264_videotoolbox
