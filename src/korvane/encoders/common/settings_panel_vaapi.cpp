#include "korvane/encoders/common/settings_panel_vaapi.h"

#include <QGridLayout>
#include <QLabel>

#include "korvane/widgets/link_addresses.h"

namespace korvane::encoders::vaapi {

PanelTable VAAPIFamily::table(bool full) {
    std::vector<Binding> rows = {init_modes(), custom_line("Custom ffmpeg options", true), init_max_mux(),
                                 init_rc_mode()};
    if (full) rows.push_back(init_level());
    rows.push_back(init_vaapi_device());
    rows.push_back(init_b_depth());
    if (full) rows.push_back(init_async_depth());
    rows.push_back(init_idr_interval());
    if (full) rows.push_back(init_aud());
    rows.push_back(init_low_power());
    return {.bindings = std::move(rows), .unbound = {"name", "pix_fmt"}};
}

VAAPIFamily::VAAPIFamily(QWidget* parent, MainPage& main_page, KorvaneApp& application, std::string key, bool full)
    : VAAPIPanel(parent, main_page, application, std::move(key)) {
    build_table(table(full));
    auto* grid = new QGridLayout;
    int left = 1;
    grid->addLayout(row("rc_mode"), left++, 0, 1, 2);
    if (full) grid->addLayout(row("level"), left++, 0, 1, 2);
    grid->addLayout(row("max_mux"), left, 0, 1, 2);
    grid->addLayout(row("modes"), 0, 2, 5, 4);
    grid->addLayout(full ? line_of({"vaapi_device", "b_depth", "async_depth", "idr_interval", "aud", "low_power"})
                         : line_of({"vaapi_device", "b_depth", "idr_interval", "low_power"}),
                    5, 0, 1, 6);
    grid->setRowStretch(9, 1);
    grid->addLayout(row("custom"), 10, 0, 1, 6);
    grid->addWidget(guide_links({{std::string(addresses::vaapi_guide_page()), "VAAPI FFmpeg encoding"}}), 11, 0, 1, 6,
                    Qt::AlignBottom);
    setLayout(grid);
    hide();
}

}  // namespace korvane::encoders::vaapi
