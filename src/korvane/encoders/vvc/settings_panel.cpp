/*
 * Describes the VVC quality page as a table of widgets and keeps the main page in step with it.
 * The constructor builds the table and lays out the page with an extra separator row. A change of
 * the pixel format calls setting_change, and so does a new source; it refreshes the main page
 * unless an update is already running or no video is loaded.
 */
#include "korvane/encoders/vvc/settings_panel.h"

#include <QHBoxLayout>

#include "korvane/base/language.h"
#include "korvane/encoders/common/settings_panel_list.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/main/main_page.h"

namespace korvane::encoders::vvc {

// Runs from fastest to slowest. The words go unchanged into FFmpeg's -preset:v, so they have to be
// names libvvenc knows.
const std::vector<std::string> presets = {"faster", "fast", "medium", "slow", "slower"};

// The blanks line the hints up; a value is the text before the first blank.
const std::vector<std::string> recommended_bitrates = {
    "150k     (320x240p @ 30fps)",   "276k     (640x360p @ 30fps)",   "512k     (640x480p @ 30fps)",
    "1500k   (1280x720p @ 30fps)",   "2000k   (1280x720p @ 60fps)",   "3000k   (1920x1080p @ 30fps)",
    "4000k   (1920x1080p @ 60fps)",  "6000k   (2560x1440p @ 30fps)",  "9000k   (2560x1440p @ 60fps)",
    "12000k (3840x2160p @ 30fps)", "18000k (3840x2160p @ 60fps)", "Custom"};

// Falls from 28 to 14, as a lower QP means higher quality and a larger file. The number before the
// blank is the value; some entries have no hint.
const std::vector<std::string> recommended_qps = {
    "28", "27", "26", "25", "24 (480p)", "23 (720p)", "22 (1080p)", "21 (1440p)",
    "20 (2160p)", "19", "18", "17", "16", "15", "14 (higher quality)", "Custom"};

// With one entry the box offers no real choice.
const std::vector<std::string> pix_fmts = {"10-bit: yuv420p10le"};

namespace {

const char* const preset_tip =
    "preset: The slower the preset, the better the compression and quality\n"
    "Slow is the slowest preset that is still worth its encoding time,\n"
    "the slower one gains much less for a much longer encode";

// A function rather than a constant, so that t() runs when the panel table is made and not during
// static initialisation.
std::string params_tip() {
    return t("Extra vvc params in opt=1:opt2=0 format") + ",\n" + t("cannot modify generated settings") + "\n" +
           t("examples: level-idc=4.1:rc-lookahead=10") + " \n";
}

}  // namespace

// The pixel format hook receives the base type and casts it to VVC without a check, so this table
// must be used with a VVC panel only. Settings listed under unbound have no widget here.
PanelTable VVC::table() {
    return {
        .bindings =
            {
                combo("preset", "Preset", presets, {.tooltip = preset_tip}).at(left(0)),
                combo("tier", "Tier", {"main", "high"}, {.tooltip = "Set the encoding tier"}).at(left(1)),
                combo("levelidc", "IDC Level",
                      {"0", "1", "2", "2.1", "3", "3.1", "4", "4.1", "5", "5.1", "5.2", "6", "6.1", "6.2", "6.3"},
                      {.tooltip = "Set the IDC level"}).at(left(2)),
                init_pix_fmt(pix_fmts, [](SettingPanel& p) { static_cast<VVC&>(p).setting_change(true, true); }).at(left(3)),
                init_max_mux("max_muxing_queue_size: Raise to fix \"Too many packets buffered for output stream\" "
                             "error").at(left(8)),
                param_line("vvc_params", "Additional vvc params", params_tip(), {.label_width = 200}).at(right(8)),
                rate_group({.bitrates = vvc::recommended_bitrates, .qps = vvc::recommended_qps, .qp_name = "qp"}),
                custom_line().at(wide(12)),
            },
        .unbound = {"name", "subjopt", "period"},
        .stretch_row = 11,
    };
}

VVC::VVC(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : SettingPanel(parent, main_page, application, "vvc") {
    // Cleared before the table is built, because setting_change returns at once while the flag is
    // set.
    updating_settings = false;
    build_table(table());
    lay_out_page({{.place = wide(5), .layout = advanced_separator(false)}});
}

// The second argument is accepted but has no effect: a pixel format change is handled like a plain
// update.
void VVC::setting_change(bool update, bool) {
    if (updating_settings || !main.input_video) return;
    // Held until the function returns, so that a change signalled during page_update does not
    // start another refresh.
    UpdatingSettings hold(*this);
    if (update) main.page_update();
}

// Without a current video there is nothing to adapt to. The base class takes in the source first,
// and the refresh then works with its result; the call without arguments means update is true.
void VVC::new_source() {
    if (!app.korvane.current_video) return;
    SettingPanel::new_source();
    setting_change();
}

// The panel's entry in the encoder list (encoders/encoder_list.h).
constinit const PanelDeclaration panel = declare_panel<VVC>();

}  // namespace korvane::encoders::vvc
