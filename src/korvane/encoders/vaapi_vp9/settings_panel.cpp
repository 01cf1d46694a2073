#include "korvane/encoders/vaapi_vp9/settings_panel.h"

#include "korvane/encoders/common/settings_panel_list.h"

namespace korvane::encoders::vaapi_vp9 {

VAAPIVP9::VAAPIVP9(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : VAAPIFamily(parent, main_page, application, "vaapi_vp9", false) {}

// The panel's entry in the encoder list (encoders/encoder_list.h).
constinit const PanelDeclaration panel = declare_panel<VAAPIVP9>();

}  // namespace korvane::encoders::vaapi_vp9
