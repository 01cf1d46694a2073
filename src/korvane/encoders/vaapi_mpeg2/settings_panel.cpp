#include "korvane/encoders/vaapi_mpeg2/settings_panel.h"

namespace korvane::encoders::vaapi_mpeg2 {

VAAPIMPEG2::VAAPIMPEG2(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : VAAPIFamily(parent, main_page, application, "vaapi_mpeg2", false) {}

}  // namespace korvane::encoders::vaapi_mpeg2
