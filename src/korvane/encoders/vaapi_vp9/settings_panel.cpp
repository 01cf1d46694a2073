#include "korvane/encoders/vaapi_vp9/settings_panel.h"

namespace korvane::encoders::vaapi_vp9 {

VAAPIVP9::VAAPIVP9(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : VAAPIFamily(parent, main_page, application, "vaapi_vp9", false) {}

}  // namespace korvane::encoders::vaapi_vp9
