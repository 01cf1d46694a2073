#include "korvane/encoders/vaapi_hevc/settings_panel.h"

#include "korvane/encoders/common/settings_panel_list.h"

namespace korvane::encoders::vaapi_hevc {

VAAPIHEVC::VAAPIHEVC(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : VAAPIFamily(parent, main_page, application, "vaapi_hevc", true) {}

// The panel's entry in the encoder list (encoders/encoder_list.h).
constinit const PanelDeclaration panel = declare_panel<VAAPIHEVC>();

}  // namespace korvane::encoders::vaapi_hevc
