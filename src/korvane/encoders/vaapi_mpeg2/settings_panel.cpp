#include "korvane/encoders/vaapi_mpeg2/settings_panel.h"

#include "korvane/encoders/common/settings_panel_list.h"

namespace korvane::encoders::vaapi_mpeg2 {

VAAPIMPEG2::VAAPIMPEG2(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : VAAPIFamily(parent, main_page, application, "vaapi_mpeg2", false) {}

// The panel's entry in the encoder list (encoders/encoder_list.h).
constinit const PanelDeclaration panel = declare_panel<VAAPIMPEG2>();

}  // namespace korvane::encoders::vaapi_mpeg2
