#include "korvane/encoders/svt_av1/settings_panel.h"

#include "korvane/encoders/common/settings_panel_list.h"

#include <QGridLayout>
#include <QLabel>

namespace korvane::encoders::svt_av1 {

PanelTable SVT_AV1::table() {
    return {
        .bindings =
            {
                svt::speed_row(),
                init_pix_fmt(svt::pix_fmts),
                combo("tile_rows", "Tile Rows", number_items(0, 6),
                      {.tooltip = "Break the video into rows to encode faster (lesser quality)"}),
                combo("tile_columns", "Tile Columns", number_items(0, 4),
                      {.tooltip = "Break the video into columns to encode faster (lesser quality)"}),
                combo("sc_detection", "Scene Detection", {"false", "true"},
                      {.field = "scene_detection", .write = Write::SecondItem}),
                init_max_mux(),
                svt::qp_mode_row(),
                check_box("single_pass", "Single Pass", {.tooltip = "Single Pass Encoding"}),
                svt::rate_row(),
                svt::svtav1_params_row(),
                custom_line(),
            },
        .unbound = {"name"},
    };
}

SVT_AV1::SVT_AV1(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : SettingPanel(parent, main_page, application, "svt_av1") {
    build_table(table());

    auto* grid = new QGridLayout;
    grid->addLayout(row("speed"), 0, 0, 1, 2);
    grid->addLayout(row("pix_fmt"), 1, 0, 1, 2);
    grid->addLayout(row("tile_rows"), 2, 0, 1, 2);
    grid->addLayout(row("tile_columns"), 3, 0, 1, 2);
    grid->addLayout(row("sc_detection"), 4, 0, 1, 2);
    grid->addLayout(row("modes"), 0, 2, 5, 4);
    grid->addLayout(row("max_mux"), 5, 0, 1, 2);
    grid->addLayout(row("svtav1_params"), 5, 2, 1, 4);
    grid->addLayout(row("qp_mode"), 6, 0, 1, 2);
    grid->addLayout(row("single_pass"), 6, 2, 1, 1);
    grid->setRowStretch(8, 1);
    grid->addLayout(row("custom"), 10, 0, 1, 6);
    grid->addWidget(guide_links({svt::guide()}), 11, 0, -1, 1, Qt::AlignBottom);
    setLayout(grid);
    hide();
}

// The panel's entry in the encoder list (encoders/encoder_list.h).
constinit const PanelDeclaration panel = declare_panel<SVT_AV1>();

}  // namespace korvane::encoders::svt_av1
