/*
 * Builds the VA-API settings page: `table` lists the rows for either the full or the reduced set
 * of options, and the constructor passes that list to the base, which makes the widgets and then
 * places them.
 */
#include "korvane/encoders/common/settings_panel_vaapi.h"

#include "korvane/widgets/link_addresses.h"

namespace korvane::encoders::vaapi {

PanelTable VAAPIFamily::table(bool full) {
    // The left column starts one row down.
    std::vector<Binding> rows = {init_modes(), custom_line("Custom ffmpeg options", true),
                                 init_max_mux().at(left(full ? 3 : 2)), init_rc_mode().at(left(1))};
    if (full) rows.push_back(init_level().at(left(2)));
    // The rows at `wide(5)` share one line in the order they are pushed: six of them with `full`,
    // four without.
    rows.push_back(init_vaapi_device().at(wide(5)));
    rows.push_back(init_b_depth().at(wide(5)));
    if (full) rows.push_back(init_async_depth().at(wide(5)));
    rows.push_back(init_idr_interval().at(wide(5)));
    if (full) rows.push_back(init_aud().at(wide(5)));
    rows.push_back(init_low_power().at(wide(5)));
    return {.bindings = std::move(rows),
            .unbound = {"name", "pix_fmt"},
            .links = {{std::string(addresses::vaapi_guide_page()), "VAAPI FFmpeg encoding"}}};
}

VAAPIFamily::VAAPIFamily(QWidget* parent, MainPage& main_page, KorvaneApp& application, std::string key, bool full)
    : VAAPIPanel(parent, main_page, application, std::move(key)) {
    // `lay_out_page` places the widgets made here, so this call comes first.
    build_table(table(full));
    lay_out_page();
}

}  // namespace korvane::encoders::vaapi
