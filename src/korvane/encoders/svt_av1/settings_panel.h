#pragma once
// `SVT_AV1`, the "Quality" panel of "AV1 (SVT AV1)": preset, tiles, scene
// detection, the QP or CRF choice and a free list of extra SVT-AV1
// parameters beside the rate group. The AVIF panel shares its tables.

#include <string>
#include <vector>

#include "korvane/encoders/common/settings_panel.h"

namespace korvane::encoders::svt_av1 {

extern const std::vector<std::string> recommended_bitrates;
extern const std::vector<std::string> recommended_qp;
extern const std::vector<std::string> pix_fmts;

// The "Preset" and "Quantization Mode" rows and the parameter line, which the AVIF panel shows too.
Binding speed_row();
Binding qp_mode_row();
Binding svtav1_params_row();
Binding rate_row();
// The SVT-AV1 guide link.
std::pair<std::string, std::string> guide();

class SVT_AV1 : public SettingPanel {
    Q_OBJECT
public:
    SVT_AV1(QWidget* parent, MainPage& main, KorvaneApp& app);

    static PanelTable table();

    void set_mode(QAbstractButton* button) override { set_mode_from(button); }
};

}  // namespace korvane::encoders::svt_av1
