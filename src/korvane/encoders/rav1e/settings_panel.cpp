/*
 * Declares the panel as data: lists of choices and a table that ties each control to a setting
 * name and a place on the page. The constructor hands the table to the shared base, which makes
 * the controls and lays them out.
 */
#include "korvane/encoders/rav1e/settings_panel.h"


#include "korvane/encoders/common/settings_panel_list.h"
#include "korvane/widgets/link_addresses.h"

namespace korvane::encoders::rav1e {

// The blanks line the hints up; a value is the text before the first blank.
const std::vector<std::string> recommended_bitrates = {
    "150k   (320x240p @ 30fps)",   "276k   (640x360p @ 30fps)",   "512k   (640x480p @ 30fps)",
    "1024k  (1280x720p @ 30fps)",  "1800k (1280x720p @ 60fps)",   "1800k (1920x1080p @ 30fps)",
    "3000k (1920x1080p @ 60fps)",  "6000k (2560x1440p @ 30fps)",  "9000k (2560x1440p @ 60fps)",
    "12000k (3840x2160p @ 30fps)", "18000k (3840x2160p @ 60fps)", "Custom"};

// The number comes first and any hint follows a blank, as in "24 - recommended", so new entries
// should keep that shape.
const std::vector<std::string> recommended_qp = {
    "20", "21", "22", "23", "24 - recommended", "25", "26", "27", "28", "29", "30 - standard", "31", "32",
    "50 - \"I'm just testing to see if this works\"", "Custom"};

// Each entry is a readable label, a colon and FFmpeg's own pixel format name; the name must stay
// exact, for instance yuv420p10le for 10-bit 4:2:0.
const std::vector<std::string> pix_fmts = {
    "8-bit: yuv420p",          "10-bit: yuv420p10le",     "12-bit: yuv420p12le",
    "8-bit 422: yuv422p",      "8-bit 444: yuv444p",      "10-bit 422: yuv422p10le",
    "10-bit 444: yuv444p10le", "12-bit 422: yuv422p12le", "12-bit 444: yuv444p12le"};

// Being static, the table can be read without a panel. The number lists begin at -1, which
// FFmpeg's librav1e takes as not set. "single_pass" sits on row 5 beside the max mux control, and
// "name" is listed as unbound because no control here edits it.
PanelTable RAV1E::table() {
    return {
        .bindings =
            {
                combo("speed", "Speed", number_items(-1, 10), {.tooltip = "Quality/Speed ratio modifier (defaults to -1)"}).at(left(0)),
                combo("tiles", "Tiles", number_items(-1, 16)).at(left(1)),
                combo("tile_rows", "Tile Rows", number_items(-1, 16),
                      {.tooltip = "Break the video into rows to encode faster (lesser quality)"}).at(left(2)),
                combo("tile_columns", "Tile Columns", number_items(-1, 16),
                      {.tooltip = "Break the video into columns to encode faster (lesser quality)"}).at(left(3)),
                init_pix_fmt(pix_fmts).at(left(4)),
                init_max_mux().at(left(5)),
                check_box("single_pass", "Single Pass (Bitrate)").at(right(5, 1)),
                rate_group({.bitrates = rav1e::recommended_bitrates, .qps = rav1e::recommended_qp, .qp_name = "qp"}),
                custom_line(),
            },
        .unbound = {"name"},
        .links = {{std::string(addresses::rav1e_page()), "rav1e github"}},
    };
}

RAV1E::RAV1E(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : SettingPanel(parent, main_page, application, "rav1e") {
    // The controls are made first, since the page layout has to place them.
    build_table(table());
    lay_out_page();
}

// The panel's entry in the encoder list (encoders/encoder_list.h).
constinit const PanelDeclaration panel = declare_panel<RAV1E>();

}  // namespace korvane::encoders::rav1e
