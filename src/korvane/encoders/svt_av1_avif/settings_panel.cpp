#include "korvane/encoders/svt_av1_avif/settings_panel.h"

#include <QGridLayout>
#include <QLabel>

#include "korvane/encoders/common/settings_panel_list.h"
#include "korvane/encoders/common/settings_panel_svt_av1.h"

namespace korvane::encoders::svt_av1_avif {

PanelTable SVT_AV1_AVIF::table() {
    // "Both Passes" means nothing to a single command: it is neither shown nor written.
    Binding custom = custom_line("Custom ffmpeg options", true);
    custom.written = false;
    return {
        .bindings =
            {
                svt::speed_row(),
                init_pix_fmt(svt::pix_fmts),
                svt::qp_mode_row(),
                svt::rate_row(),
                svt::svtav1_params_row(),
                custom,
            },
        .unbound = {"name", "single_pass", "max_muxing_queue_size", "extra_both_passes"},
    };
}

SVT_AV1_AVIF::SVT_AV1_AVIF(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : SettingPanel(parent, main_page, application, "svt_av1_avif") {
    build_table(table());

    auto* grid = new QGridLayout;
    grid->addLayout(row("speed"), 0, 0, 1, 2);
    grid->addLayout(row("pix_fmt"), 1, 0, 1, 2);
    grid->addLayout(row("modes"), 0, 2, 5, 4);
    grid->addLayout(row("qp_mode"), 5, 0, 1, 2);
    grid->addLayout(row("svtav1_params"), 5, 2, 1, 4);
    grid->setRowStretch(8, 1);
    grid->addLayout(row("custom"), 10, 0, 1, 6);
    grid->addWidget(guide_links({svt::guide()}), 11, 0, -1, 1, Qt::AlignBottom);
    setLayout(grid);
    hide();
}

// The panel's entry in the encoder list (encoders/encoder_list.h).
constinit const PanelDeclaration panel = declare_panel<SVT_AV1_AVIF>();

}  // namespace korvane::encoders::svt_av1_avif
