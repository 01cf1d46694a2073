#pragma once
// `VCEENCC` of "AV1 (VCEEncC)": the VCEEncC HEVC panel with the "slower"
// preset, a bitrate mode instead of the tier and a warning icon beside the
// options link.

#include "korvane/encoders/vceencc_hevc/settings_panel.h"

namespace korvane::encoders::vceencc_av1 {

extern const std::vector<std::string> presets;

class VCEENCC : public vceencc_hevc::VCEFamily {
    Q_OBJECT
public:
    VCEENCC(QWidget* parent, MainPage& main, KorvaneApp& app);

    static vceencc_hevc::VCEVariant variant();
};

}  // namespace korvane::encoders::vceencc_av1
