#pragma once
// `NVENC`, the "Quality" panel of "HEVC (NVENC)", FFmpeg's own NVENC encoder:
// its builder always encodes to a bitrate, so the rate group shows only its
// bitrate part and the panel stays in the bitrate mode.

#include <string>
#include <vector>

#include "korvane/encoders/common/settings_panel.h"

namespace korvane::encoders::ffmpeg_hevc_nvenc {

extern const std::vector<std::string> presets;
extern const std::vector<std::string> recommended_bitrates;
extern const std::vector<std::string> recommended_qps;
extern const std::vector<std::string> pix_fmts;

class NVENC : public SettingPanel {
    Q_OBJECT
public:
    NVENC(QWidget* parent, MainPage& main, KorvaneApp& app);

    static PanelTable table();

    // Only refreshes the page; nothing on the panel follows the source.
    bool has_setting_change() const override { return true; }
    void setting_change(bool update = true) override;

};

}  // namespace korvane::encoders::ffmpeg_hevc_nvenc
