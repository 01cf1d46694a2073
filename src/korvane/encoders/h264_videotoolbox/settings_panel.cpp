/*
 * Supplies the H.264 choices for a panel whose controls come from the VideoToolbox family base.
 * Both the constructor and the header's table() take them from variant(), so a format or profile
 * changed there reaches the panel and its table alike.
 */
#include "korvane/encoders/h264_videotoolbox/settings_panel.h"

#include "korvane/encoders/common/settings_panel_list.h"

namespace korvane::encoders::h264_videotoolbox {

videotoolbox::VideoToolboxVariant H264VideoToolbox::variant() {
    return {.pix_fmts = {"8-bit: yuv420p"},
            .profiles = {"Auto", "baseline", "main", "high", "extended"},
            .profile_tooltip = "AVC coding profile"};
}

H264VideoToolbox::H264VideoToolbox(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : VideoToolboxFamily(parent, main_page, application, "h264_videotoolbox", variant()) {}

// The panel's entry in the encoder list (encoders/encoder_list.h).
constinit const PanelDeclaration panel = declare_panel<H264VideoToolbox>();

}  // namespace korvane::encoders::h264_videotoolbox
