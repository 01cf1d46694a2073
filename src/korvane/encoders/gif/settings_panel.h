#pragma once
// `GIF`, the "Quality" panel of "GIF": dithering, frame rate, palette size
// and palette statistics; no rate group.

#include "korvane/encoders/common/settings_panel.h"

namespace korvane::encoders::gif {

class GIF : public SettingPanel {
    Q_OBJECT
public:
    GIF(QWidget* parent, MainPage& main, KorvaneApp& app);

    static PanelTable table();

protected:
    // A GIF is always made from 8-bit 4:2:0 frames.
    void finish_record(EncoderSettings& record) const override { record.pix_fmt = "yuv420p"; }
};

}  // namespace korvane::encoders::gif
