/*
 * Describes the WebP quality page as a table of widgets, which the constructor builds and lays
 * out. The quality scale stands where other panels offer a bitrate or a CRF.
 */
#include "korvane/encoders/webp/settings_panel.h"

#include "korvane/encoders/common/settings_panel_list.h"

#include <QWidget>

namespace korvane::encoders::webp {

// Filled once, when the program starts: 21 numbers and then the custom entry, 22 in all.
const std::vector<std::string> qscales = [] {
    std::vector<std::string> out;
    for (int q = 0; q <= 100; q += 5) out.push_back(std::to_string(q));
    out.push_back("Custom");
    return out;
}();

// The bitrate half is disabled, so its list stays empty. The pixel format has no widget because
// finish_record sets it to a fixed value.
PanelTable WEBP::table() {
    return {
        .bindings =
            {
                combo("lossless", "lossless", {"yes", "no"}).at(left(0)),
                combo("compression", "compression level", {"0", "1", "2", "3", "4", "5", "6"},
                      {.tooltip = "For lossy, this is a quality/speed tradeoff.\n"
                                  "For lossless, this is a size/speed tradeoff."}).at(left(1)),
                combo("preset", "preset", {"none", "default", "picture", "photo", "drawing", "icon", "text"}).at(left(2)),
                rate_group({.bitrates = {}, .qps = qscales, .qp_name = "qscale", .disable_bitrate = true}).at(right(0, 4, 2)),
                // The checkbox is made and set from a profile, but never shown.
                custom_line("Custom ffmpeg options", true).at(wide(11)),
            },
        .unbound = {"name", "pix_fmt", "max_muxing_queue_size"},
        .stretch_row = 5,
    };
}

WEBP::WEBP(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : SettingPanel(parent, main_page, application, "webp") {
    build_table(table());
    // An empty widget takes up the free rows from the stretch row on, between the options and the
    // custom line.
    lay_out_page({{.place = wide(5, 5), .widget = new QWidget(this)}});
}

// The panel's entry in the encoder list (encoders/encoder_list.h).
constinit const PanelDeclaration panel = declare_panel<WEBP>();

}  // namespace korvane::encoders::webp
