#include "korvane/encoders/hevc_videotoolbox/settings_panel.h"

namespace korvane::encoders::hevc_videotoolbox {

h264_videotoolbox::VideoToolboxVariant HEVCVideoToolbox::variant() {
    return {.pix_fmts = {"8-bit: yuv420p", "10-bit: p010le"},
            .profiles = {"Auto", "Main", "Main10"},
            .profile_tooltip = "HEVC coding profile - must match bit depth"};
}

HEVCVideoToolbox::HEVCVideoToolbox(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : VideoToolboxFamily(parent, main_page, application, "hevc_videotoolbox", variant()) {}

}  // namespace korvane::encoders::hevc_videotoolbox
