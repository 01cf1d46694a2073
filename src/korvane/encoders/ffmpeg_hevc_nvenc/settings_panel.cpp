/*
 * Describes the NVENC quality panel as a table of controls, each tied by name to a field of the
 * settings record, and then locks the panel to a bitrate. The constructor builds the controls from
 * the table, selects the bitrate mode and lays out the page. Later changes go through
 * setting_change, which asks the main page to refresh. The option lists are ordinary globals
 * filled at program start, so table() must not be called from another file's static
 * initialisation.
 */
#include "korvane/encoders/ffmpeg_hevc_nvenc/settings_panel.h"

#include <QRadioButton>

#include "korvane/encoders/common/settings_panel_list.h"
#include "korvane/widgets/main/main_page.h"

namespace korvane::encoders::ffmpeg_hevc_nvenc {

// The builder puts the stored preset after "-preset:v", so a new entry has to be a name that
// hevc_nvenc accepts.
const std::vector<std::string> presets = {"slow", "medium", "fast", "hp", "hq", "bd", "ll", "llhq", "llhp",
                                          "lossless", "losslesshp", "p1", "p2", "p3", "p4", "p5", "p6", "p7"};

// The blanks line the hints up in one column.
const std::vector<std::string> recommended_bitrates = {
    "800k   (320x240p @ 30fps)", "1000k  (640x360p @ 30fps)", "1500k  (640x480p @ 30fps)",
    "2000k  (1280x720p @ 30fps)", "5000k  (1280x720p @ 60fps)", "6000k  (1080p @ 30fps)",
    "9000k  (1080p @ 60fps)",     "15000k (1440p @ 30fps)",     "25000k (1440p @ 60fps)",
    "35000k (2160p @ 30fps)",     "50000k (2160p @ 60fps)",     "Custom"};

// Filled once at start-up by the lambda: 28 down to 14 in steps of one, which is 15 values, and
// then "Custom" as the sixteenth entry.
const std::vector<std::string> recommended_qps = [] {
    std::vector<std::string> out;
    for (int i = 28; i >= 14; --i) out.push_back(std::to_string(i));
    out.push_back("Custom");
    return out;
}();

// The part after the colon is FFmpeg's name for the pixel format, and the part before it tells the
// user the bit depth.
const std::vector<std::string> pix_fmts = {"8-bit: yuv420p", "10-bit: p010le"};

// The first text of each entry is the name of a record field, so renaming a field means changing
// it here too. Spatial AQ is written by position, which makes the order of its list matter: "off"
// comes first and "on" second. The fields under unbound have no control on this panel.
PanelTable NVENC::table() {
    std::vector<std::string> gpus = {"any"};
    // Gives "any" and then "0" to "7", nine choices in all. The numbers count from 0, as the
    // tooltip tells the user.
    for (int i = 0; i <= 7; ++i) gpus.push_back(std::to_string(i));
    return {
        .bindings =
            {
                rate_group({.bitrates = ffmpeg_hevc_nvenc::recommended_bitrates,
                            .qps = ffmpeg_hevc_nvenc::recommended_qps,
                            .qp_name = "qp",
                            .add_qp = false}).at(right(0, 4, 3)),
                custom_line(),
                combo("preset", "Preset", presets,
                      {.tooltip = "preset: The slower the preset, the better the compression and quality"}).at(left(0)),
                init_max_mux().at(left(1)),
                combo("tune", "Tune", {"hq", "ll", "ull", "lossless"},
                      {.tooltip = "Tune the settings for a particular type of source or situation\n"
                                  "hq - High Quality, ll - Low Latency, ull - Ultra Low Latency"}).at(left(2)),
                combo("profile", "Profile_encoderopt", {"main", "main10", "rext"},
                      {.tooltip = "Enforce an encode profile"}).at(left(3)),
                init_pix_fmt(pix_fmts).at(left(4)),
                combo("tier", "Tier", {"main", "high"}, {.tooltip = "Set the encoding tier"}).at(left(5)),
                combo("rc", "Rate Control",
                      {"default", "vbr", "cbr", "vbr_minqp", "ll_2pass_quality", "ll_2pass_size", "vbr_2pass",
                       "cbr_ld_hq", "cbr_hq", "vbr_hq"},
                      {.write = Write::TextOrUnset, .tooltip = "Override the preset rate-control"}).at(left(6)),
                combo("spatial_aq", "Spatial AQ", {"off", "on"}, {.write = Write::Position}).at(left(7)),
                check_box("hw_accel", "Hardware Decoding", {.tooltip = "Use hardware decoding"}).at(right(4, 1)),
                text_box("rc_lookahead", "RC Lookahead", {.write = Write::Whole, .width = 30, .whole_numbers = true}).at(right(3)),
                combo("level", "Level",
                      {"auto", "1.0", "2.0", "2.1", "3.0", "3.1", "4.0", "4.1", "5.0", "5.1", "5.2", "6.0", "6.1",
                       "6.2"},
                      {.write = Write::TextOrUnset, .tooltip = "Set the encoding level restriction", .min_width = 60}).at(right(3)),
                combo("gpu", "GPU", gpus,
                      {.write = Write::AnyOrNumber,
                       .tooltip = "Selects which NVENC capable GPU to use. First GPU is 0, second is 1, and so on",
                       .min_width = 50}).at(right(3)),
                combo("b_ref_mode", "B Ref Mode", {"disabled", "each", "middle"},
                      {.tooltip = "Use B frames as references", .min_width = 50}).at(right(3)),
            },
        .unbound = {"name", "cq"},
    };
}

NVENC::NVENC(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : SettingPanel(parent, main_page, application, "ffmpeg_hevc_nvenc") {
    // While this flag is true, setting_change returns at once, so it has to be cleared for changes
    // to reach the page.
    updating_settings = false;
    build_table(table());
    // The builder encodes to a bitrate only.
    mode = "Bitrate";
    // The radio button has to agree with the mode set above, or the panel would show one rate mode
    // and work in another.
    bitrate_radio->setChecked(true);
    // Keeps the user from switching to QP: the builder returns no commands for a record without a
    // bitrate.
    qp_radio->setEnabled(false);
    lay_out_page();
}

// The hold lasts until the method returns, so a call that comes back here out of page_update stops
// at the first test instead of looping. With update false nothing is refreshed.
void NVENC::setting_change(bool update) {
    if (updating_settings) return;
    UpdatingSettings hold(*this);
    if (update) main.page_update();
}

// The panel's entry in the encoder list (encoders/encoder_list.h).
constinit const PanelDeclaration panel = declare_panel<NVENC>();

}  // namespace korvane::encoders::ffmpeg_hevc_nvenc
