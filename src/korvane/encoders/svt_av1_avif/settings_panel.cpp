/*
 * Describes the AVIF quality panel as a table of bindings and builds the panel from it in the
 * constructor. It reuses the SVT-AV1 speed, rate and parameter rows.
 */
#include "korvane/encoders/svt_av1_avif/settings_panel.h"


#include "korvane/encoders/common/settings_panel_list.h"
#include "korvane/encoders/common/settings_panel_svt_av1.h"

namespace korvane::encoders::svt_av1_avif {

PanelTable SVT_AV1_AVIF::table() {
    // "Both Passes" means nothing to a single command: it is neither shown nor written.
    Binding custom = custom_line("Custom ffmpeg options", true);
    // Changes only this local binding, which is then placed in the table below.
    custom.written = false;
    // Settings fields without a row of their own are named in `unbound`: a single command has no
    // use for the pass choices, yet the record still carries them.
    return {
        .bindings =
            {
                svt::speed_row().at(left(0)),
                init_pix_fmt(svt::pix_fmts).at(left(1)),
                svt::qp_mode_row().at(left(5)),
                svt::rate_row(),
                svt::svtav1_params_row().at(right(5)),
                custom,
            },
        .unbound = {"name", "single_pass", "max_muxing_queue_size", "extra_both_passes"},
        .stretch_row = 8,
        .links = {svt::guide()},
        .links_place = cell(11, 0, -1, 1, Align::Bottom),
    };
}

SVT_AV1_AVIF::SVT_AV1_AVIF(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : SettingPanel(parent, main_page, application, "svt_av1_avif") {
    build_table(table());
    lay_out_page();
}

// The panel's entry in the encoder list (encoders/encoder_list.h).
constinit const PanelDeclaration panel = declare_panel<SVT_AV1_AVIF>();

}  // namespace korvane::encoders::svt_av1_avif
