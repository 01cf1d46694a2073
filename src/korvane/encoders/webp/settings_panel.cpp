#include "korvane/encoders/webp/settings_panel.h"

#include "korvane/encoders/common/settings_panel_list.h"

#include <QGridLayout>

namespace korvane::encoders::webp {

const std::vector<std::string> qscales = [] {
    std::vector<std::string> out;
    for (int q = 0; q <= 100; q += 5) out.push_back(std::to_string(q));
    out.push_back("Custom");
    return out;
}();

PanelTable WEBP::table() {
    return {
        .bindings =
            {
                combo("lossless", "lossless", {"yes", "no"}),
                combo("compression", "compression level", {"0", "1", "2", "3", "4", "5", "6"},
                      {.tooltip = "For lossy, this is a quality/speed tradeoff.\n"
                                  "For lossless, this is a size/speed tradeoff."}),
                combo("preset", "preset", {"none", "default", "picture", "photo", "drawing", "icon", "text"}),
                rate_group({.bitrates = {}, .qps = qscales, .qp_name = "qscale", .disable_bitrate = true}),
                // The checkbox is made and set from a profile, but never shown.
                custom_line("Custom ffmpeg options", true),
            },
        .unbound = {"name", "pix_fmt", "max_muxing_queue_size"},
    };
}

WEBP::WEBP(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : SettingPanel(parent, main_page, application, "webp") {
    build_table(table());

    auto* grid = new QGridLayout;
    grid->addLayout(row("lossless"), 0, 0, 1, 2);
    grid->addLayout(row("modes"), 0, 2, 2, 4);
    grid->addLayout(row("compression"), 1, 0, 1, 2);
    grid->addLayout(row("preset"), 2, 0, 1, 2);
    grid->addWidget(new QWidget(this), 5, 0, 5, 6);
    grid->setRowStretch(5, 1);
    grid->addLayout(row("custom"), 11, 0, 1, 6);
    setLayout(grid);
    hide();
}

// The panel's entry in the encoder list (encoders/encoder_list.h).
constinit const PanelDeclaration panel = declare_panel<WEBP>();

}  // namespace korvane::encoders::webp
