/*
 * Describes the AV1 quality panel as data and hands that to the shared panel code. The lists hold
 * the offered choices, table() ties each control to a settings field by its key, and the
 * constructor builds the controls from it. The keys, such as "cpu_used" and "row_mt", match the
 * fields the command builder reads, so a key and its field must be renamed together.
 */
#include "korvane/encoders/av1_aom/settings_panel.h"


#include "korvane/encoders/common/settings_panel_list.h"
#include "korvane/widgets/link_addresses.h"

namespace korvane::encoders::av1_aom {

// The blanks line the hints up; a value is the text before the first blank.
const std::vector<std::string> recommended_bitrates = {
    "100k   (320x240p @ 24,25,30)",  "200k   (640x360p @ 24,25,30)",  "400k   (640x480p @ 24,25,30)",
    "800k  (1280x720p @ 24,25,30)",  "1200k (1280x720p @ 50,60)",     "1200k (1920x1080p @ 24,25,30)",
    "2000k (1920x1080p @ 50,60)",    "4000k (2560x1440p @ 24,25,30)", "6000k (2560x1440p @ 50,60)",
    "9000k (3840x2160p @ 24,25,30)", "13000k (3840x2160p @ 50,60)",   "Custom"};

// Runs from small files to high quality: a lower CRF keeps more detail and costs more bits.
const std::vector<std::string> recommended_crfs = {"34", "32", "30", "28", "26", "24", "22", "20", "Custom"};

// The text after the colon is FFmpeg's own pixel format name and must stay exact; the part before
// it is for the reader.
const std::vector<std::string> pix_fmts = {
    "8-bit: yuv420p",          "10-bit: yuv420p10le",     "12-bit: yuv420p12le",
    "8-bit 422: yuv422p",      "8-bit 444: yuv444p",      "10-bit 422: yuv422p10le",
    "10-bit 444: yuv444p10le", "12-bit 422: yuv422p12le", "12-bit 444: yuv444p12le"};

// Static, so the table can be read without creating a widget. The combos take the left rows 0 to 6
// in reading order, whatever their order in the list. Tile counts are powers of two: 2 asks for 4
// tiles, and -1 leaves the choice to the encoder.
PanelTable AV1::table() {
    return {
        .bindings =
            {
                combo("cpu_used", "CPU Used", number_items(0, 8), {.tooltip = "Quality/Speed ratio modifier (defaults to 4)"}).at(left(0)),
                combo("row_mt", "Row Multi-Threading", {"default", "enabled", "disabled"},
                      {.tooltip = "Enable row based multi-threading"}).at(left(1)),
                combo("tile_columns", "Tile Columns", number_items(-1, 6),
                      {.tooltip = "Log2 of number of tile columns to encode faster (lesser quality)"}).at(left(2)),
                combo("tile_rows", "Tile Rows", number_items(-1, 6),
                      {.tooltip = "Log2 of number of tile rows to encode faster (lesser quality)"}).at(left(3)),
                combo("usage", "Usage", {"good", "realtime"},
                      {.tooltip = "Quality and compression efficiency vs speed trade-off"}).at(left(4)),
                init_max_mux().at(left(5)),
                init_pix_fmt(pix_fmts).at(left(6)),
                rate_group({.bitrates = av1_aom::recommended_bitrates, .qps = recommended_crfs, .qp_name = "crf"}),
                custom_line(),
            },
        .unbound = {"name"},
        .stretch_row = 8,
        .links = {{std::string(addresses::av1_guide_page()), "FFMPEG AV1 Encoding Guide"}},
        .links_place = cell(11, 0, -1, 1, Align::Bottom),
    };
}

AV1::AV1(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : SettingPanel(parent, main_page, application, "aom_av1") {
    build_table(table());
    lay_out_page();
}

// The panel's entry in the encoder list (encoders/encoder_list.h).
constinit const PanelDeclaration panel = declare_panel<AV1>();

}  // namespace korvane::encoders::av1_aom
