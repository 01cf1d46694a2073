/*
 * Describes the VP9 quality page as data and lets the shared panel base build it. The lists above
 * the table feed its combo boxes, and the table ties each setting name to a widget and a place on
 * the page. The constructor hands that table to build_table and then lays the page out. What the
 * widgets store is what the VP9 command builder later reads, so names, value forms and list order
 * have to agree with it.
 */
#include "korvane/encoders/vp9/settings_panel.h"


#include "korvane/encoders/common/settings_panel_list.h"
#include "korvane/widgets/link_addresses.h"

namespace korvane::encoders::vp9 {

// The blanks line the hints up; a value is the text before the first blank.
const std::vector<std::string> recommended_bitrates = {
    "150k   (320x240p @ 24,25,30)",   "276k   (640x360p @ 24,25,30)",  "512k   (640x480p @ 24,25,30)",
    "1024k  (1280x720p @ 24,25,30)",  "1800k (1280x720p @ 50,60)",     "1800k (1920x1080p @ 24,25,30)",
    "3000k (1920x1080p @ 50,60)",     "6000k (2560x1440p @ 24,25,30)", "9000k (2560x1440p @ 50,60)",
    "12000k (3840x2160p @ 24,25,30)", "18000k (3840x2160p @ 50,60)",   "Custom"};

// The hint after the blank names a frame height. The numbers fall as the frame grows, since a
// lower CRF means higher quality.
const std::vector<std::string> recommended_crfs = {"37 (240p)",  "36 (360p)",  "33 (480p)",  "32 (720p)",
                                                   "31 (1080p)", "24 (1440p)", "15 (2160p)", "Custom"};

// Each entry is a label, a colon and FFmpeg's own name for the pixel format; the name has to stay
// exact, while the label is for the reader.
const std::vector<std::string> pix_fmts = {
    "8-bit: yuv420p",          "10-bit: yuv420p10le",     "12-bit: yuv420p12le",
    "8-bit 420 Transparent: yuva420p", "8-bit 422: yuv422p", "8-bit 444: yuv444p",
    "10-bit 422: yuv422p10le", "10-bit 444: yuv444p10le", "12-bit 422: yuv422p12le",
    "12-bit 444: yuv444p12le"};

// Stored by position, 0 to 3.
const std::vector<std::string> profiles = {"0: 8-bit | 4:2:0", "1: 8-bit | 4:2:2 or 4:4:4",
                                           "2: 10 or 12-bit | 4:2:0", "3: 10 or 12-bit | 4:2:2 or 4:4:4"};

namespace {

// The speed box runs from -8 to 8. Speed 4, named here as costly, is also what the fast first pass
// uses.
const char* const speed_tip =
    "Speed 1 or 2 makes the encode faster at some cost in quality and rate-control accuracy.\n"
    "Speed 4 or 5 turns rate-distortion optimisation off, which costs more quality.";

// The third choice, realtime, changes more than the deadline: together with a bitrate it makes the
// command builder write one command instead of two.
const char* const quality_tip =
    "good is the default and suits most uses.\n"
    "best suits a user with much time who wants the best compression.";

}  // namespace

// The profile is written as a position because the builder prints it as a number: the fourth entry
// is stored as 3 and becomes "-profile:v 3". Row multithreading is written as a whole number for a
// like reason, as the builder compares it with 0. Tile counts are powers of two, so 2 asks for 4
// columns and 6 for 64. A setting without a widget is listed under unbound.
PanelTable VP9::table() {
    return {
        .bindings =
            {
                combo("speed", "Speed", number_items(-8, 8), {.tooltip = speed_tip}).at(left(0)),
                combo("quality", "Quality", {"realtime", "good", "best"}, {.tooltip = quality_tip}).at(left(1)),
                init_pix_fmt(pix_fmts).at(left(2)),
                init_max_mux().at(left(3)),
                combo("profile", "Profile_encoderopt", profiles,
                      {.write = Write::Position, .tooltip = "profile: VP9 coding profile - must match bit depth"}).at(left(4)),
                combo("tile_columns", "Tile Columns", number_items(-1, 6),
                      {.tooltip = "Log2 of number of tile columns to encode faster (lesser quality)"}).at(left(5)),
                combo("tile_rows", "Tile Rows", number_items(-1, 2),
                      {.tooltip = "Log2 of number of tile rows to encode faster (lesser quality)"}).at(left(6)),
                check_box("single_pass", "Single Pass (CRF)").at(right(5)),
                check_box("row_mt", "Row multithreading",
                          {.write = Write::CheckedAsWhole,
                           .tooltip = "This improves encoding speed significantly on systems that are otherwise "
                                      "underutilised when encoding VP9."}).at(right(5)),
                check_box("fast_first_pass", "Fast first pass", {.tooltip = "Set speed to 4 for first pass"}).at(right(5)),
                rate_group({.bitrates = vp9::recommended_bitrates, .qps = recommended_crfs, .qp_name = "crf"}),
                custom_line(),
            },
        .unbound = {"name"},
        .stretch_row = 8,
        .links = {{std::string(addresses::vp9_guide_page()), "FFMPEG VP9 Encoding Guide"},
                  {std::string(addresses::vp9_hdr_guide_page()), "Google's VP9 HDR Encoding Guide"}},
    };
}

VP9::VP9(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : SettingPanel(parent, main_page, application, "vp9") {
    // The table comes first, so that the page has its widgets when it is laid out.
    build_table(table());
    lay_out_page();
}

// The panel's entry in the encoder list (encoders/encoder_list.h).
constinit const PanelDeclaration panel = declare_panel<VP9>();

}  // namespace korvane::encoders::vp9
