/*
 * Builds the QSVEncC options panel from a variant. The static table() lists the row bindings, and
 * the constructor builds them, collects the names of the Q limits and lays out the page. The
 * decoder row and the six Q combos have no grid place in the table; the constructor sets them side
 * by side in one line. The Q names are put together from the same prefixes and letters in both
 * places and must stay equal. The variant decides on the profile and HDR10+ rows, the level list,
 * the stretch row and the notice at the bottom.
 */
#include "korvane/encoders/common/settings_panel_qsvencc.h"

#include <QHBoxLayout>
#include <QLabel>

#include "korvane/base/language.h"
#include "korvane/widgets/link_addresses.h"

namespace korvane::encoders::qsvencc {

const std::vector<std::string> presets = {"best", "higher", "high", "balanced", "fast", "faster", "fastest"};

namespace {

const std::vector<std::string> levels = {"Auto", "1.0", "2.0", "2.1", "3.0", "3.1", "4.0",
                                         "4.1",  "5.0", "5.1", "5.2", "6.0", "6.1", "6.2"};
const std::vector<std::string> avc_levels = {"Auto", "1",   "1.1", "1.2", "1.3", "2",   "2.1", "2.2", "3.0", "3.1",
                                             "3.2",  "4",   "4.1", "4.2", "5",   "5.1", "5.2", "6",   "6.1", "6.2"};

// Used as the last letter of the limit names, such as "max_q_b", in table() and again in the
// constructor.
const char* const q_names[] = {"i", "p", "b"};

// For combos whose first item means no choice: it is shown translated and leaves the field unset,
// while any other item is stored as its text.
RowOptions auto_first(std::string tooltip = {}) {
    return {.write = Write::TextOrUnset, .tooltip = std::move(tooltip), .min_width = 60, .translate_first_item = true};
}

}  // namespace

PanelTable QSVEncFamily::table(const QSVEncVariant& v) {
    // Counts the rows at the top left, so that an optional row leaves no gap. Without the profile
    // combo, lookahead and QP mode land on rows 1 and 2; with it they move to 2 and 3. The count
    // has to stay below 4, the row of the separator.
    int left_row = 0;
    std::vector<Binding> rows = {
        init_modes().at(right(0, 4, 4)),
        custom_line("Custom QSVEncC options", true),
        combo("preset", "Preset", presets,
              {.tooltip = "preset: The slower the preset, the better the compression and quality"}).at(left(left_row++)),
    };
    if (v.profile)
        rows.push_back(combo("profile", "Profile_encoderopt", {"auto", "baseline", "main", "high"},
                             {.tooltip = "Enforce an encode profile"}).at(left(left_row++)));
    // Stored as text, not as a position, because the numbers start at 10: "10" is position 1, so
    // the position would give the wrong value.
    rows.push_back(combo("lookahead", "Lookahead", number_items(10, 99, "off"), {.write = Write::TextOrUnset}).at(left(left_row++)));
    rows.push_back(combo("qp_mode", "QP Mode", {"cqp", "icq", "la-icq"},
                         {.tooltip = "Constant Quality, Intelligent Constant Quality, Intelligent + Lookahead "
                                     "Constant Quality"}).at(left(left_row++)));
    // From here the left rows are fixed at 5, 6 and 7, below the separator, whatever the variant
    // adds above it.
    rows.push_back(init_adapt_ref().at(left(5)));
    rows.push_back(init_adapt_ltr().at(left(6)));
    rows.push_back(init_adapt_cqm().at(left(7)));
    // Has no place, because the constructor puts the decoder at the head of the limits line.
    rows.push_back(init_decoder());
    for (const char* limit : {"min_q_", "max_q_"})
        for (const char* frame : q_names) {
            // Makes the upper-case letter that heads the list, so "min_q_p" offers "P" and then 0
            // to 51.
            std::string first(1, static_cast<char>(frame[0] - 'a' + 'A'));
            rows.push_back(combo(std::string(limit) + frame, "", number_items(0, 51, first),
                                 {.write = Write::TextOrUnset, .min_width = 45}));
        }
    rows.push_back(check_box("force_ten_bit", "10-bit").at(right(6)));
    rows.push_back(combo("ref", "Ref Frames", number_items(0, 6, "Auto"), auto_first()).at(right(6)));
    rows.push_back(combo("b_frames", "B Frames", number_items(0, 6, "Auto"), auto_first()).at(right(6)));
    // The two lists differ in spelling as well as in content, for example "1.0" against "1", and
    // the text of the chosen item is what gets stored.
    rows.push_back(combo("level", "Level", v.avc_levels ? avc_levels : levels,
                         auto_first("Set the encoding level restriction")).at(right(6)));
    rows.push_back(check_box("metrics", "Metrics", {.tooltip = "Calculate PSNR and SSIM and show in the encoder output"}).at(right(6)));
    if (v.copy_hdr10) rows.push_back(init_dhdr10_info().at(right(7)));

    std::vector<std::string> unbound = {"name", "max_muxing_queue_size", "pix_fmt"};
    // The metadata field is named here only for a variant that also has the "Copy HDR10+" row.
    if (v.copy_hdr10) unbound.push_back("hdr10plus_metadata");
    return {.bindings = std::move(rows),
            .unbound = std::move(unbound),
            .stretch_row = v.stretch_row,
            .links = {{std::string(addresses::qsvencc_options_page()), "QSVEncC Options"}},
            .links_place = cell(11, 0, 1, 4, Align::Bottom)};
}

QSVEncFamily::QSVEncFamily(QWidget* parent, MainPage& main_page, KorvaneApp& application, std::string key,
                           QSVEncVariant v)
    : QSVEncPanel(parent, main_page, application, std::move(key)) {
    updating_settings = false;
    // Has to run before row("decoder") and the q_limit() calls, which refer to rows of this table.
    build_table(table(v));
    for (const char* limit : {"min_q_", "max_q_"})
        for (const char* frame : q_names) rate_limits.push_back(std::string(limit) + frame);

    // The stretches between the three groups share the spare width, so the decoder stays at the
    // left end and "Max Q" at the right.
    auto* limits = new QHBoxLayout;
    limits->addLayout(row("decoder"));
    limits->addStretch();
    limits->addLayout(q_limit("Min Q", "min_q_"));
    limits->addStretch();
    limits->addLayout(q_limit("Max Q", "max_q_"));

    // Row 4 is kept free by the table: the modes end at row 3 and the counted left rows do too.
    std::vector<PageItem> extras = {{.place = wide(4), .layout = advanced_separator()},
                                    {.place = right(5), .layout = limits}};
    // The sign stands beside the notice where there is one, else beside the link.
    if (QLabel* sign = v.notice ? warning_icon() : options_warning(addresses::qsvencc_options_page()))
        extras.push_back({.place = cell(11, 4, 1, 1, Align::Right), .widget = sign});
    // The text goes in column 5, directly to the right of the sign in column 4. The label has the
    // panel as its parent, so Qt deletes it with the panel.
    if (v.notice)
        extras.push_back({.place = cell(11, 5),
                          .widget = new QLabel(QString::fromStdString(t("QSVEncC Encoder support is still experimental!")),
                                               this)});
    lay_out_page(std::move(extras));
}

}  // namespace korvane::encoders::qsvencc
