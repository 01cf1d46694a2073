/*
 * Describes the SVT-AV1 quality panel as a table that binds rows to settings fields, and the
 * constructor builds the panel from that table. Rows shared with the AVIF panel come from `svt`;
 * tiles, scene detection, the muxing queue and single pass are added here.
 */
#include "korvane/encoders/svt_av1/settings_panel.h"

#include "korvane/encoders/common/settings_panel_list.h"


namespace korvane::encoders::svt_av1 {

// Being static, the table can be read without creating a panel.
PanelTable SVT_AV1::table() {
    // The scene detection combo is called `sc_detection`, so its settings field has to be named
    // separately. The single pass box shares row 6 with the QP mode, and `name` has no row, so it
    // is listed as unbound.
    return {
        .bindings =
            {
                svt::speed_row().at(left(0)),
                init_pix_fmt(svt::pix_fmts).at(left(1)),
                combo("tile_rows", "Tile Rows", number_items(0, 6),
                      {.tooltip = "Break the video into rows to encode faster (lesser quality)"}).at(left(2)),
                combo("tile_columns", "Tile Columns", number_items(0, 4),
                      {.tooltip = "Break the video into columns to encode faster (lesser quality)"}).at(left(3)),
                combo("sc_detection", "Scene Detection", {"false", "true"},
                      {.field = "scene_detection", .write = Write::SecondItem}).at(left(4)),
                init_max_mux().at(left(5)),
                svt::qp_mode_row().at(left(6)),
                check_box("single_pass", "Single Pass", {.tooltip = "Single Pass Encoding"}).at(right(6, 1)),
                svt::rate_row(),
                svt::svtav1_params_row().at(right(5)),
                custom_line(),
            },
        .unbound = {"name"},
        .stretch_row = 8,
        .links = {svt::guide()},
        .links_place = cell(11, 0, -1, 1, Align::Bottom),
    };
}

SVT_AV1::SVT_AV1(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : SettingPanel(parent, main_page, application, "svt_av1") {
    build_table(table());
    lay_out_page();
}

// The panel's entry in the encoder list (encoders/encoder_list.h).
constinit const PanelDeclaration panel = declare_panel<SVT_AV1>();

}  // namespace korvane::encoders::svt_av1
