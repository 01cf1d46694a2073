#include "korvane/encoders/vaapi_hevc/settings_panel.h"

namespace korvane::encoders::vaapi_hevc {

VAAPIHEVC::VAAPIHEVC(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : VAAPIFamily(parent, main_page, application, "vaapi_hevc", true) {}

}  // namespace korvane::encoders::vaapi_hevc
