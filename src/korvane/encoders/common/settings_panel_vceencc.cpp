/*
 * Describes the VCEEncC settings page as data and builds it. `table` turns a `VCEVariant` into
 * rows, a list of fields without a control, and grid positions. The constructor has the base make
 * the widgets from that table, adjusts a few of them, and then lays out the page together with
 * items that are no table rows: the separator, the pre-analysis area and an optional warning icon.
 * Both functions derive the lower grid rows from `row_shift`, so they have to agree on that sum.
 */
#include "korvane/encoders/common/settings_panel_vceencc.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include "korvane/widgets/link_addresses.h"

namespace korvane::encoders::vceencc {

const std::vector<std::string> presets = {"balanced", "fast", "slow"};

namespace {

// The order matters: the AVC variant takes the first eleven items, "Auto" to "5.2", by count. An
// item inserted before "5.2" would push it out of that list.
const std::vector<std::string> levels = {"Auto", "1.0", "2.0", "2.1", "3.0", "3.1", "4.0",
                                         "4.1",  "5.0", "5.1", "5.2", "6.0", "6.1", "6.2"};

}  // namespace

// Everything below the Q limits line is placed relative to `r`. With `row_shift` 0, `r` is 7: the
// device stands in row 9, row 10 stretches, the custom line is in row 11 and the link in row 12.
// With a shift of 1 each of these moves down by one.
PanelTable VCEFamily::table(const VCEVariant& v) {
    // The rows from the pre-analysis area on.
    const int r = 7 + v.row_shift;
    std::vector<Binding> rows = {
        init_modes().at(right(0, 4, 4)),
        custom_line("Custom VCEEncC options", true).at(wide(r + 4)),
        combo("preset", "Preset", v.presets,
              {.tooltip = "preset: The slower the preset, the better the compression and quality"}).at(left(0)),
    };
    switch (v.second) {
        case VCEVariant::Second::Tier:
            rows.push_back(combo("tier", "Tier", {"main", "high"}, {.tooltip = "Set the encoding tier"}).at(left(1)));
            break;
        case VCEVariant::Second::Profile:
            rows.push_back(combo("profile", "Profile", {"Auto", "Baseline", "Main", "High"}).at(left(1)));
            break;
        case VCEVariant::Second::BitrateMode:
            rows.push_back(
                combo("bitrate_mode", "Bitrate Mode", {"vbr", "cbr", "cbrhq", "vbrhq", "qvbr"}, {.min_width = 45}).at(left(1)));
            break;
    }
    rows.push_back(combo("mv_precision", "Motion vector accuracy", {"q-pel", "half-pel", "full-pel"},
                         {.tooltip = "Q-pel is highest precision"}).at(left(2)));
    rows.push_back(init_output_depth().at(left(3)));
    // This checkbox and the next two share `left(4)`, so they form one line.
    rows.push_back(check_box("vbaq", "VBAQ",
                             {.tooltip = v.vbaq_tooltip ? "Variance Based Adaptive Quantization" : ""}).at(left(4)));
    rows.push_back(check_box("pre_encode", "Pre Encode").at(left(4)));
    rows.push_back(init_pre_analysis().at(left(4)));
    for (auto& b : pa_bindings()) rows.push_back(std::move(b));
    // "I" is the first item and is stored as unset, while "0" is a real limit, so the two must
    // stay separate items.
    rows.push_back(combo("min_q", "Min Q", number_items(0, 51, "I"), {.write = Write::TextOrUnset, .min_width = 45}).at(wide(6)));
    rows.push_back(combo("max_q", "Max Q", number_items(0, 51, "I"), {.write = Write::TextOrUnset, .min_width = 45}).at(wide(6)));
    rows.push_back(combo("ref", "Ref Frames", number_items(0, 16, "Auto"),
                         {.write = Write::TextOrUnset, .min_width = 60, .translate_first_item = true}).at(wide(6)));
    if (v.b_frames)
        rows.push_back(combo("b_frames", "B Frames", {"Auto", "0", "1", "2"},
                             {.write = Write::TextOrUnset, .min_width = 60}).at(wide(6)));
    rows.push_back(combo("level", "Level",
                         v.avc_levels ? std::vector<std::string>(levels.begin(), levels.begin() + 11) : levels,
                         {.write = Write::TextOrUnset,
                          .tooltip = "Set the encoding level restriction",
                          .min_width = 60,
                          .translate_first_item = true}).at(wide(6)));
    rows.push_back(init_decoder().at(wide(6)));
    rows.push_back(check_box("metrics", "Metrics", {.tooltip = "Calculate PSNR and SSIM and show in the encoder output"}).at(wide(6)));
    // The item list is empty here because `item_source` replaces it when the panel is built.
    rows.push_back(combo("device", "Device", {},
                         {.write = Write::DeviceNumber, .item_source = device_items("vceencc_devices")}).at(left(r + 2)));
    if (v.copy_hdr10) rows.push_back(init_dhdr10_info().at(right(r + 2)));

    std::vector<std::string> unbound = {"name", "hdr10plus_metadata", "max_muxing_queue_size", "pix_fmt"};
    // This choice follows `second`, not `b_frames`. A variant that sets `b_frames` without
    // `Profile` would have that field both written by its combo and listed as unbound.
    if (v.second == VCEVariant::Second::Profile) unbound.push_back("tier");
    else unbound.insert(unbound.end(), {"vbr_target", "b_frames"});
    return {.bindings = std::move(rows),
            .unbound = std::move(unbound),
            .stretch_row = r + 3,
            .links = {{std::string(addresses::vceencc_options_page()), "VCEEncC Options"}},
            .links_place = cell(r + 5, 0, 1, 4, Align::Bottom)};
}

VCEFamily::VCEFamily(QWidget* parent, MainPage& main_page, KorvaneApp& application, std::string key, VCEVariant v)
    : VCEPanel(parent, main_page, application, std::move(key)) {
    updating_settings = false;
    // The named widget lookup and the page layout below need the widgets this call makes.
    build_table(table(v));
    // These are widget names from the table, so renaming either combo there means changing it here
    // too.
    rate_limits = {"min_q", "max_q"};
    // At least 250 wide, and as wide as the bitrate combo below it where the group has room.
    if (v.wide_cqp) combo_widget("cqp")->setMinimumWidth(250);
    init_pa_row();

    // Must match the sum in `table`: the pre-analysis area takes rows `r` and `r + 1`, directly
    // above the device row at `r + 2`.
    const int r = 7 + v.row_shift;
    std::vector<PageItem> extras = {{.place = wide(5), .layout = advanced_separator()},
                                    {.place = wide(r, 2), .layout = pa_area}};
    // The icon goes in column 4 of the link's row, since the link spans columns 0 to 3. If
    // `options_warning` gives no label, nothing is added.
    if (v.warning)
        if (QLabel* sign = options_warning(addresses::vceencc_options_page()))
            extras.push_back({.place = cell(r + 5, 4, 1, 1, Align::Right), .widget = sign});
    lay_out_page(std::move(extras));
}

}  // namespace korvane::encoders::vceencc
