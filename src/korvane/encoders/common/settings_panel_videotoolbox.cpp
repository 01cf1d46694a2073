/*
 * Builds the VideoToolbox settings page from one table. The variant supplies the pixel formats,
 * profile items and profile tooltip, and the remaining rows are the same for each variant. The
 * constructor hands the table to the base, which makes the widgets and then lays them out.
 */
#include "korvane/encoders/common/settings_panel_videotoolbox.h"

namespace korvane::encoders::videotoolbox {

// Two items carry the same bitrate: a stored 1800k selects the first.
const std::vector<std::string> recommended_bitrates = {
    "150k   (320x240p @ 24,25,30)",    "276k   (640x360p @ 24,25,30)",   "512k   (640x480p @ 24,25,30)",
    "1024k  (1280x720p @ 24,25,30)",   "1800k (1280x720p @ 50,60)",      "1800k (1920x1080p @ 24,25,30)",
    "3000k (1920x1080p @ 50,60)",      "6000k (2560x1440p @ 24,25,30)",  "9000k (2560x1440p @ 50,60)",
    "12000k (3840x2160p @ 24,25,30)", "18000k (3840x2160p @ 50,60)",    "Custom"};

// Holds "1" to "100" with no "Custom" at the end, which is why the rate group below sets
// `disable_custom_qp`. It is filled during static initialisation, so `table` should not be called
// from another file's static initialiser, where this list may still be empty.
const std::vector<std::string> recommended_qs = [] {
    std::vector<std::string> out;
    for (int i = 1; i <= 100; ++i) out.push_back(std::to_string(i));
    return out;
}();

// The profile is stored as its position, so reordering a variant's profiles changes what a saved
// number means: the second item is stored as 1. The left column ends at row 7, so row 8 takes the
// spare height instead of the default 9.
PanelTable VideoToolboxFamily::table(const VideoToolboxVariant& v) {
    return {
        .bindings =
            {
                init_pix_fmt(v.pix_fmts).at(left(0)),
                combo("profile", "Profile", v.profiles, {.write = Write::Position, .tooltip = v.profile_tooltip}).at(left(1)),
                check_box("allow_sw", "Allow Software Encoding").at(left(2)),
                check_box("require_sw", "Require Software Encoding").at(left(3)),
                check_box("realtime", "Realtime Encoding",
                          {.tooltip = "Hint that encoding should happen in real-time if not faster"}).at(left(4)),
                check_box("frames_before", "Frames Before",
                          {.tooltip = "Other frames will come before the frames in this session. This helps smooth "
                                      "concatenation issues."}).at(left(5)),
                check_box("frames_after", "Frames After",
                          {.tooltip = "Other frames will come after the frames in this session. This helps smooth "
                                      "concatenation issues."}).at(left(6)),
                init_max_mux().at(left(7)),
                rate_group({.bitrates = videotoolbox::recommended_bitrates,
                            .qps = recommended_qs,
                            .qp_name = "q",
                            .disable_custom_qp = true}),
                custom_line(),
            },
        .unbound = {"name"},
        .stretch_row = 8,
    };
}

VideoToolboxFamily::VideoToolboxFamily(QWidget* parent, MainPage& main_page, KorvaneApp& application,
                                       std::string key, const VideoToolboxVariant& v)
    : SettingPanel(parent, main_page, application, std::move(key)) {
    // Makes the widgets that `lay_out_page` then places, so the order is fixed.
    build_table(table(v));
    lay_out_page();
}

}  // namespace korvane::encoders::videotoolbox
