#pragma once
// `WEBP`, the "Quality" panel of "WebP": lossless, compression effort and
// preset beside a quality scale without a bitrate half.

#include <string>
#include <vector>

#include "korvane/encoders/common/settings_panel.h"

namespace korvane::encoders::webp {

// "0" to "100" in steps of 5, then "Custom".
extern const std::vector<std::string> qscales;

class WEBP : public SettingPanel {
    Q_OBJECT
public:
    WEBP(QWidget* parent, MainPage& main, KorvaneApp& app);

    static PanelTable table();

protected:
    // Animated WebP is made from 8-bit 4:2:0 frames.
    void finish_record(EncoderSettings& record) const override { record.pix_fmt = "yuv420p"; }
};

}  // namespace korvane::encoders::webp
