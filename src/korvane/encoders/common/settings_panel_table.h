#pragma once
// A settings panel described as data: one row per control, in the order the
// controls are made (which is the order `update_profile` and `reload` set
// them in, so a driving control comes before the controls it drives). The
// panel base turns the rows into widgets and, before every command build,
// turns the widgets back into a new settings record through the record's own
// field table. Each row also says where it stands on the page, so one
// builder in the base lays the page out; a panel writes code only for
// behaviour: couplings, gating, and a part of its own where it needs one.
//
//     PanelTable{.bindings = {
//         combo("preset", "Preset", presets, {.tooltip = "..."}).at(left(0)),
//         rate_group({.bitrates = bitrates, .qps = crfs, .qp_name = "crf"}),
//         combo("aq_mode", "Adaptive Quantization", aq_modes, {.write = Write::Position}).at(left(1)),
//         check_box("lossless", "Lossless").at(right(5)),
//         custom_line(),
//     }, .unbound = {"intra_encoding"}, .links = {{guide_page, "Encoding Guide"}}};

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvane {

class SettingPanel;

// How a control's state becomes its record field's value.
enum class Write {
    Text,             // the item's or the field's text
    TextOrUnset,      // unset at the first item, else the item's text
    Position,         // the item's position
    PositionOrUnset,  // unset at the first item, else the item's position
    WholeOrUnset,     // combo: unset at the first item, else its text as a whole number;
                      // text field: unset when empty or 0, else the whole number
    Whole,            // a text field's whole number; 0 when it holds none
    AfterColon,       // the item's text after its colon, trimmed (pixel formats)
    AnyOrNumber,      // -1 at the first item ("any"), else the item's text as a whole number
    DeviceNumber,     // the whole number before the item's colon; 0 without a selection.
                      // A stored number selects the item of that number, wherever it stands.
    SecondItem,       // true exactly while the second item is chosen
    Checked,          // a checkbox's tick
    CheckedAsWhole,   // a checkbox's tick as 1 or 0
    Trimmed,          // the text without surrounding blanks
    ColonList,        // the trimmed text split at every ":"; an empty text gives an empty list
};

enum class Control {
    Combo,       // a combo box with an optional caption
    Text,        // a captioned line edit
    Check,       // a checkbox carrying its own caption
    FileSelect,  // a captioned path field with a file-search button
    Params,      // a captioned line of ":"-joined encoder parameters
    Custom,      // the shared custom options line with its "Both Passes" checkbox
    Rate,        // the rate-control group (bitrate or constant quality)
};

// What a control does instead of the page refresh, or what a button runs.
using PanelHook = std::function<void(SettingPanel&)>;
// Items made when the panel is built, such as a tool's device list.
using ItemSource = std::function<std::vector<std::string>(const SettingPanel&)>;

// The rate-control group: its two lists and the name of the quality field.
struct RateGroup {
    std::vector<std::string> bitrates;  // the last one "Custom"
    std::vector<std::string> qps;       // the last one "Custom" unless there is no custom quality
    std::string qp_name = "crf";        // "crf", "qp", "cqp", "q" or "qscale"
    bool add_qp = true;                 // false: the quality row is hidden
    bool disable_custom_qp = false;     // no custom quality entry
    bool show_bitrate_passes = false;   // the "Passes" choice, written as `bitrate_passes`
    bool disable_bitrate = false;       // no radios and no bitrate row
};

// Where an item stands in the page's grid. The standard page has three
// sections: the left column (grid columns 0-1), the right one (columns 2-5,
// where the rate group stands) and the whole width (the custom options line,
// the guide links). Rows that share one place form one line, a stretch
// between each two.
enum class Align { None, Bottom, Right };
struct Place {
    int row = -1;  // -1: not laid out by the builder (the panel places the row itself)
    int column = 0;
    int row_span = 1;
    int column_span = 1;  // -1: to the last column, as QGridLayout counts it
    Align align = Align::None;

    bool placed() const { return row >= 0; }
    bool operator==(const Place&) const = default;
};

Place left(int row);
// From grid column 2, `column_span` wide.
Place right(int row, int column_span = 4, int row_span = 1);
Place wide(int row, int row_span = 1);
// Any cell, for what stands outside the three sections.
Place cell(int row, int column, int row_span = 1, int column_span = 1, Align align = Align::None);

struct Binding {
    Control control = Control::Combo;
    std::string widget;  // unique within the panel
    std::string field;   // the record field; empty: the control stands for none
    std::string label;   // English caption, checkbox text or custom line title (shown translated)
    std::vector<std::string> items;
    ItemSource item_source;            // replaces `items` when set
    bool translate_first_item = false; // a first "Auto" standing for an unset value
    Write write = Write::Text;
    std::string tooltip;  // English, translated line by line (file selectors and parameter lines: as given)
    int width = 0;        // fixed width of the control (0: natural)
    int min_width = 0;
    int label_width = 0;       // fixed width of the caption
    std::string default_text;  // a text field's text when the stored value gives none
    int default_position = 0;  // the first position of a combo without a field
    std::string placeholder;
    bool whole_numbers = false;  // a text field taking whole numbers only
    bool non_negative = false;   // with `whole_numbers`: no minus sign either
    bool enabled = true;
    bool written = true;           // gathered into the record
    bool hide_both_passes = false; // custom line: "Both Passes" is made and bound but never shown
    PanelHook on_change;           // replaces the refresh without the preview step
    PanelHook on_button;           // a file selector's button
    std::optional<RateGroup> rate; // the Rate row
    Place place;                   // where the row stands on the page

    // The row placed there.
    Binding at(Place where) && {
        place = where;
        return std::move(*this);
    }
};

// The less common parts of a row, named where a table needs them.
struct RowOptions {
    std::optional<std::string> field;  // default: the widget's name; "" for none
    std::optional<Write> write;        // default: by control
    std::string tooltip;
    int width = 0;
    int min_width = 0;
    int label_width = 0;
    std::string default_text;
    int default_position = 0;
    std::string placeholder;
    bool whole_numbers = false;
    bool non_negative = false;
    bool enabled = true;
    bool written = true;
    bool translate_first_item = false;
    PanelHook on_change;
    ItemSource item_source;
};

Binding combo(std::string widget, std::string label, std::vector<std::string> items, RowOptions options = {});
Binding text_box(std::string widget, std::string label, RowOptions options = {});
Binding check_box(std::string widget, std::string label, RowOptions options = {});
// The field is the widget's own name; the tooltip is shown as given.
Binding file_select(std::string widget, std::string label, PanelHook button, RowOptions options = {});
// A ":"-joined parameter list; each change refreshes with the preview step.
Binding param_line(std::string widget, std::string label, std::string tooltip, RowOptions options = {});
// Placed on the whole width at row 10.
Binding custom_line(std::string title = "Custom ffmpeg options", bool hide_both_passes = false);
// Placed on the right from row 0, five rows high.
Binding rate_group(RateGroup group);

// A guide link: its address and its English caption.
using GuideLink = std::pair<std::string, std::string>;

struct PanelTable {
    std::vector<Binding> bindings;
    // Record fields no control writes: they keep the record type's defaults.
    std::vector<std::string> unbound;
    // The grid row that takes the spare height (-1: none).
    int stretch_row = 9;
    // Joined by " | " under the custom options line, or at `links_place`.
    std::vector<GuideLink> links;
    Place links_place;
};

// Numbers as text and back, always in the C locale ("22.5" whatever the desktop's language).
std::optional<long long> whole_number(const std::string& text);
std::optional<double> decimal_number(const std::string& text);

// A ":"-joined parameter list as written into its record field.
std::vector<std::string> colon_list(const std::string& text);

// The whole numbers first..last as combo items, after `before` when it is given ("Auto", "off").
std::vector<std::string> number_items(int first, int last, std::string before = {});

}  // namespace korvane
