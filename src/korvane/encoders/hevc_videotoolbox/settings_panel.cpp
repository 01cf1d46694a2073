/*
 * Gives the VideoToolbox family base its HEVC formats and profiles, through the constructor and
 * the header's table() alike.
 */
#include "korvane/encoders/hevc_videotoolbox/settings_panel.h"

#include "korvane/encoders/common/settings_panel_list.h"

namespace korvane::encoders::hevc_videotoolbox {

// Format and profile are separate choices here. The tooltip carries the rule that they must agree,
// for example p010le with Main10.
videotoolbox::VideoToolboxVariant HEVCVideoToolbox::variant() {
    return {.pix_fmts = {"8-bit: yuv420p", "10-bit: p010le"},
            .profiles = {"Auto", "Main", "Main10"},
            .profile_tooltip = "HEVC coding profile - must match bit depth"};
}

HEVCVideoToolbox::HEVCVideoToolbox(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : VideoToolboxFamily(parent, main_page, application, "hevc_videotoolbox", variant()) {}

// The panel's entry in the encoder list (encoders/encoder_list.h).
constinit const PanelDeclaration panel = declare_panel<HEVCVideoToolbox>();

}  // namespace korvane::encoders::hevc_videotoolbox
