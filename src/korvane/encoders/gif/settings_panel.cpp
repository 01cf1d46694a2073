#include "korvane/encoders/gif/settings_panel.h"

#include "korvane/encoders/common/settings_panel_list.h"

#include <QGridLayout>

namespace korvane::encoders::gif {

PanelTable GIF::table() {
    return {
        .bindings =
            {
                combo("dither", "Dither",
                      {"sierra2_4a", "floyd_steinberg", "sierra2", "bayer:bayer_scale=1", "bayer:bayer_scale=2",
                       "bayer:bayer_scale=3", "none"},
                      {.tooltip = "Dithering is noise applied to randomize quantization error,\n"
                                  "which prevents large-scale patterns such as color banding."}),
                combo("fps", "FPS", number_items(1, 30), {.tooltip = "Frames Per Second"}),
                combo("max_colors", "Max Colors", {"2", "3", "4", "8", "16", "32", "64", "128", "256"}),
                combo("stats_mode", "Statistics Mode", {"full", "diff", "single"}),
                custom_line(),
            },
        .unbound = {"name", "pix_fmt", "max_muxing_queue_size"},
    };
}

GIF::GIF(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : SettingPanel(parent, main_page, application, "gif") {
    build_table(table());

    auto* grid = new QGridLayout;
    grid->addLayout(row("dither"), 0, 0, 1, 2);
    grid->addLayout(row("fps"), 1, 0, 1, 2);
    grid->addLayout(row("max_colors"), 2, 0, 1, 2);
    grid->addLayout(row("stats_mode"), 3, 0, 1, 2);
    grid->addWidget(new QWidget(this), 5, 0, 5, 6);
    grid->setRowStretch(5, 1);
    grid->addLayout(row("custom"), 11, 0, 1, 6);
    setLayout(grid);
    hide();
}

// The panel's entry in the encoder list (encoders/encoder_list.h).
constinit const PanelDeclaration panel = declare_panel<GIF>();

}  // namespace korvane::encoders::gif
