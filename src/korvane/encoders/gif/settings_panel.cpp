/*
 * Describes the GIF panel as a table of controls, which the constructor hands to the shared panel
 * code to build and lay out. The table is static, so it can be read without a panel. Settings
 * without a control here are named in its unbound list.
 */
#include "korvane/encoders/gif/settings_panel.h"

#include "korvane/encoders/common/settings_panel_list.h"

#include <QWidget>

namespace korvane::encoders::gif {

PanelTable GIF::table() {
    return {
        .bindings =
            {
                combo("dither", "Dither",
                      {"sierra2_4a", "floyd_steinberg", "sierra2", "bayer:bayer_scale=1", "bayer:bayer_scale=2",
                       "bayer:bayer_scale=3", "none"},
                      {.tooltip = "Dithering is noise applied to randomize quantization error,\n"
                                  "which prevents large-scale patterns such as color banding."}).at(left(0)),
                combo("fps", "FPS", number_items(1, 30), {.tooltip = "Frames Per Second"}).at(left(1)),
                combo("max_colors", "Max Colors", {"2", "3", "4", "8", "16", "32", "64", "128", "256"}).at(left(2)),
                combo("stats_mode", "Statistics Mode", {"full", "diff", "single"}).at(left(3)),
                custom_line().at(wide(11)),
            },
        .unbound = {"name", "pix_fmt", "max_muxing_queue_size"},
        .stretch_row = 5,
    };
}

GIF::GIF(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : SettingPanel(parent, main_page, application, "gif") {
    // The empty widget takes row 5, the row the table names in stretch_row, between the four
    // controls in rows 0 to 3 and the custom line in row 11.
    build_table(table());
    lay_out_page({{.place = wide(5, 5), .widget = new QWidget(this)}});
}

// The panel's entry in the encoder list (encoders/encoder_list.h).
constinit const PanelDeclaration panel = declare_panel<GIF>();

}  // namespace korvane::encoders::gif
