/*
 * Describes the x264 quality panel: the choice lists, the table that ties each control to a
 * settings field, and the small handler that refreshes the main page. The constructor builds the
 * controls from table() and then lays out the page. Later changes reach the page through
 * setting_change, which guards itself against being entered again.
 */
#include "korvane/encoders/avc_x264/settings_panel.h"


#include "korvane/encoders/common/settings_panel_list.h"
#include "korvane/widgets/link_addresses.h"
#include "korvane/widgets/main/main_page.h"

namespace korvane::encoders::avc_x264 {

// These are x264's own preset names, from fastest to slowest, and reach the encoder as they stand.
const std::vector<std::string> presets = {"ultrafast", "superfast", "veryfast", "faster",   "fast",
                                          "medium",    "slow",      "slower",   "veryslow", "placebo"};

// The blanks line the hints up in one column.
const std::vector<std::string> recommended_bitrates = {
    "500k    (320x240p @ 30fps)",  "800k    (640x360p @ 30fps)",  "1000k  (640x480p @ 30fps)",
    "1500k  (1280x720p @ 30fps)",  "3000k  (1280x720p @ 60fps)",  "5000k  (1080p @ 30fps)",
    "8000k  (1080p @ 60fps)",      "12000k (1440p @ 30fps)",      "20000k (1440p @ 60fps)",
    "30000k (2160p @ 30fps)",      "45000k (2160p @ 60fps)",      "Custom"};

// Each step down spends more bits for better quality; the notes in brackets are hints for the
// reader.
const std::vector<std::string> recommended_crfs = {
    "28 (lower quality)", "27", "26", "25", "24", "23 (x264 default)", "22 (1080p)", "21 (1440p)",
    "20 (2160p)", "19", "18", "17", "16", "15", "14 (higher quality)", "Custom"};

// The name after the colon is what FFmpeg knows the format by. The list stops at 10 bits, the most
// libx264 encodes.
const std::vector<std::string> pix_fmts = {"8-bit: yuv420p",     "10-bit: yuv420p10le",     "8-bit 422: yuv422p",
                                           "8-bit 444: yuv444p", "10-bit 422: yuv422p10le", "10-bit 444: yuv444p10le"};

namespace {

const char* const preset_tip =
    "preset: The slower the preset, the better the compression and quality\n"
    "Slow is the slowest preset that is still worth its encoding time,\n"
    "the presets after it gain very little for a much longer encode";

}  // namespace

// The list order is not the screen order: the combos name their rows, 0 to 4, through left(),
// while the rate group and the custom line name none here.
PanelTable AVC::table() {
    return {
        .bindings =
            {
                rate_group({.bitrates = avc_x264::recommended_bitrates,
                            .qps = recommended_crfs,
                            .qp_name = "crf",
                            .show_bitrate_passes = true}),
                custom_line(),
                combo("preset", "Preset", presets, {.tooltip = preset_tip}).at(left(0)),
                init_max_mux().at(left(1)),
                combo("tune", "Tune",
                      {"default", "film", "animation", "grain", "stillimage", "psnr", "ssim", "zerolatency",
                       "fastdecode"},
                      {.write = Write::TextOrUnset,
                       .tooltip = "Tune the settings for a particular type of source or situation"}).at(left(2)),
                combo("profile", "Profile_encoderopt",
                      {"default", "baseline", "main", "high", "high10", "high422", "high444"},
                      {.tooltip = "Enforce an encode profile"}).at(left(3)),
                init_pix_fmt(pix_fmts).at(left(4)),
            },
        .unbound = {"name"},
        .links = {{std::string(addresses::x264_guide_page()), "FFMPEG AVC / H.264 Encoding Guide"}},
    };
}

AVC::AVC(QWidget* parent, MainPage& main_page, KorvaneApp& application)
    : SettingPanel(parent, main_page, application, "x264") {
    mode = "CRF";  // the rate group replaces it
    build_table(table());
    lay_out_page();
}

// A change that arrives while another is being handled is dropped. The hold lasts until the
// function returns, so it still stands while page_update runs and a control touched by the refresh
// cannot start a second round. With `update` false nothing is refreshed.
void AVC::setting_change(bool update) {
    if (updating_settings) return;
    UpdatingSettings hold(*this);
    if (update) main.page_update();
}

// The panel's entry in the encoder list (encoders/encoder_list.h).
constinit const PanelDeclaration panel = declare_panel<AVC>();

}  // namespace korvane::encoders::avc_x264
