#include "korvane/encoders/vaapi_h264/settings_panel.h"

#include "korvane/encoders/common/settings_panel_list.h"

namespace korvane::encoders::vaapi_h264 {

VAAPIH264::VAAPIH264(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : VAAPIFamily(parent, main_page, application, "vaapi_h264", true) {}

// The panel's entry in the encoder list (encoders/encoder_list.h).
constinit const PanelDeclaration panel = declare_panel<VAAPIH264>();

}  // namespace korvane::encoders::vaapi_h264
