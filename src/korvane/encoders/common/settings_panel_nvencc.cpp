/*
 * Builds the NVEncC options panel in two steps. The static table() turns a variant into a list of
 * row bindings, and the constructor hands that list to build_table() and then arranges the page.
 * Most rows carry their own grid place, but the VBR target and the Q limits carry none, because
 * the constructor gathers them into one horizontal line. Both steps spell the Q limit names from
 * the same prefixes and frame letters, so a name changed in one has to change in the other.
 */
#include "korvane/encoders/common/settings_panel_nvencc.h"

#include <QHBoxLayout>
#include <QLabel>

#include "korvane/widgets/link_addresses.h"

namespace korvane::encoders::nvencc {

const std::vector<std::string> presets = {"default", "performance", "quality", "P1", "P2",
                                          "P3",      "P4",          "P5",      "P6", "P7"};

namespace {

const std::vector<std::string> levels = {"Auto", "1.0", "2.0", "2.1", "3.0", "3.1", "4.0",
                                         "4.1",  "5.0", "5.1", "5.2", "6.0", "6.1", "6.2"};

// The letters end the Q limit names, as in "init_q_i", and their order is the order in which the
// combos are made.
const char* const q_names[] = {"i", "p", "b"};

// A first item that leaves the choice to the tool, shown translated, unset in the record.
RowOptions auto_first(int min_width, std::string tooltip = {}) {
    return {.write = Write::TextOrUnset,
            .tooltip = std::move(tooltip),
            .min_width = min_width,
            .translate_first_item = true};
}

}  // namespace

// Needs no panel object, so the rows of a variant can be listed without building any widget. The
// variant adds or drops whole rows and sets the last B frame count; everything else is the same
// for each caller.
PanelTable NVEncCFamily::table(const NVEncCVariant& v) {
    // The modes take rows 0 to 3 of the right-hand columns, which leaves row 4 free across the
    // page for the "Advanced" separator that the constructor adds.
    std::vector<Binding> rows = {
        init_modes().at(right(0, 4, 4)),
        custom_line("Custom NVEncC options", true),
        combo("preset", "Preset", presets,
              {.tooltip = "preset: The slower the preset, the better the compression and quality"}).at(left(0)),
    };
    if (v.tier) rows.push_back(combo("tier", "Tier", {"main", "high"}, {.tooltip = "Set the encoding tier"}).at(left(1)));
    rows.push_back(combo("multipass", "Multipass", {"None", "2pass-quarter", "2pass-full"}).at(left(2)));
    // The stored number is the item's position.
    rows.push_back(combo("lookahead", "Lookahead", number_items(1, 32, "off"), {.write = Write::PositionOrUnset}).at(left(3)));
    rows.push_back(combo("aq", "Adaptive Quantization", {"off", "spatial", "temporal"}).at(left(5)));
    // "Auto" is position 0 and the numbers start at 1, so here too the position equals the number
    // shown: "7" is position 7.
    rows.push_back(combo("aq_strength", "AQ Strength", number_items(1, 15, "Auto"), {.write = Write::Position}).at(left(6)));
    rows.push_back(combo("mv_precision", "Motion vector accuracy", {"Auto", "Q-pel", "half-pel", "full-pel"},
                         {.tooltip = "Q-pel is highest precision"}).at(left(7)));
    // The item list is empty on purpose: the items come from the item source, which is keyed by
    // "nvencc_devices".
    rows.push_back(combo("device", "Device", {},
                         {.write = Write::DeviceNumber, .item_source = device_items("nvencc_devices")}).at(left(8)));
    // This row and the nine Q limits below have no place of their own; the constructor puts them
    // in its limits line by name.
    rows.push_back(combo("vbr_target", "VBR Target", number_items(0, 51, "Auto"), auto_first(60)));
    for (const char* limit : {"init_q_", "min_q_", "max_q_"})
        for (const char* frame : q_names) {
            // The first item is the frame letter in upper case, 'i' - 'a' + 'A' giving "I", so it
            // serves as the caption of a combo that has an empty label. The numbers 0 to 51 follow
            // it.
            std::string first(1, static_cast<char>(frame[0] - 'a' + 'A'));
            // Wide enough for "51" and the arrow in every style.
            rows.push_back(combo(std::string(limit) + frame, "", number_items(0, 51, first),
                                 {.write = Write::TextOrUnset, .min_width = 45}));
        }
    if (v.ten_bit) rows.push_back(check_box("force_ten_bit", "10-bit").at(right(6)));
    rows.push_back(combo("ref", "Ref Frames", number_items(0, 6, "Auto"), auto_first(60)).at(right(6)));
    // The last count is included: with last_b_frames at 5 the combo offers "Auto" and then 0 to 5.
    rows.push_back(combo("b_frames", "B Frames", number_items(0, v.last_b_frames, "Auto"), auto_first(60)).at(right(6)));
    rows.push_back(combo("level", "Level", levels, auto_first(60, "Set the encoding level restriction")).at(right(6)));
    rows.push_back(combo("b_ref_mode", "B Ref Mode", {"disabled", "each", "middle"},
                         {.tooltip = "Use B frames as references", .min_width = 60}).at(right(6)));
    rows.push_back(init_decoder().at(right(7)));
    rows.push_back(check_box("metrics", "Metrics", {.tooltip = "Calculate PSNR and SSIM and show in the encoder output"}).at(right(7)));
    if (v.copy_hdr10) rows.push_back(init_dhdr10_info().at(right(8)));

    // These names have no row in the table. "tier" joins them when the variant has no Tier combo,
    // so it is named either as a row or here, but not in both.
    std::vector<std::string> unbound = {"name", "profile", "hdr10plus_metadata", "max_muxing_queue_size", "pix_fmt"};
    if (!v.tier) unbound.push_back("tier");
    return {.bindings = std::move(rows),
            .unbound = std::move(unbound),
            .links = {{std::string(addresses::nvencc_options_page()), "NVEncC Options"}},
            .links_place = cell(11, 0, 1, 4, Align::Bottom)};
}

NVEncCFamily::NVEncCFamily(QWidget* parent, MainPage& main_page, KorvaneApp& application, std::string key,
                           NVEncCVariant v)
    : ZemrikPanel(parent, main_page, application, std::move(key)) {
    updating_settings = false;
    // Comes before the layout code, which asks for rows of this table by name.
    build_table(table(v));
    // Ten names in all: the VBR target and three limits for each of the three frame letters. Each
    // must match a widget name given in table().
    rate_limits = {"vbr_target"};
    for (const char* limit : {"init_q_", "min_q_", "max_q_"})
        for (const char* frame : q_names) rate_limits.push_back(std::string(limit) + frame);

    auto* limits = new QHBoxLayout;
    limits->addLayout(row("vbr_target"));
    // Only the first element spells out std::pair. It fixes the element type, and the bare braces
    // after it are converted to that type.
    for (const auto& [caption, prefix] : {std::pair{"Init Q", "init_q_"}, {"Min Q", "min_q_"}, {"Max Q", "max_q_"}}) {
        limits->addStretch();
        limits->addLayout(q_limit(caption, prefix));
    }
    // Row 4 holds the separator and row 5 the limits line, between the modes above and the
    // right-hand option rows that start at row 6.
    std::vector<PageItem> extras = {{.place = wide(4), .layout = advanced_separator(v.small_advanced)},
                                    {.place = right(5), .layout = limits}};
    // options_warning() may return null, and then no sign is added. The sign's cell is column 4 of
    // row 11, just after the links, which take columns 0 to 3.
    if (v.warning)
        if (QLabel* sign = options_warning(addresses::nvencc_options_page()))
            extras.push_back({.place = cell(11, 4, 1, 1, Align::Right), .widget = sign});
    lay_out_page(std::move(extras));
}

}  // namespace korvane::encoders::nvencc
