/*
 * Makes the row bindings that describe a panel, the grid places they stand in, and the values read
 * from their text. The functions for single controls go through one helper that merges the
 * caller's options with a default way of writing; the rate group fills its binding directly.
 * Nothing here creates a widget: the results are plain data. The text functions report bad input
 * by an empty optional and do not throw for it.
 */
#include "korvane/encoders/common/settings_panel_table.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <utility>

#include "tarvik/string_manipulation_text.h"

namespace korvane {

namespace {

Binding row(Control control, std::string widget, std::string label, Write write, RowOptions o) {
    Binding b;
    b.control = control;
    // The field takes the widget's name unless the options give another. This has to come before
    // the next line, which moves the name away.
    b.field = o.field ? *o.field : widget;
    b.widget = std::move(widget);
    b.label = std::move(label);
    b.item_source = std::move(o.item_source);
    b.translate_first_item = o.translate_first_item;
    // The kind of control sets the default way of writing, and the options may replace it.
    b.write = o.write.value_or(write);
    b.tooltip = std::move(o.tooltip);
    b.width = o.width;
    b.min_width = o.min_width;
    b.label_width = o.label_width;
    b.default_text = std::move(o.default_text);
    b.default_position = o.default_position;
    b.placeholder = std::move(o.placeholder);
    b.whole_numbers = o.whole_numbers;
    b.non_negative = o.non_negative;
    b.enabled = o.enabled;
    b.written = o.written;
    b.on_change = std::move(o.on_change);
    return b;
}

}  // namespace

Binding combo(std::string widget, std::string label, std::vector<std::string> items, RowOptions options) {
    Binding b = row(Control::Combo, std::move(widget), std::move(label), Write::Text, std::move(options));
    b.items = std::move(items);
    return b;
}

Binding text_box(std::string widget, std::string label, RowOptions options) {
    return row(Control::Text, std::move(widget), std::move(label), Write::Text, std::move(options));
}

Binding check_box(std::string widget, std::string label, RowOptions options) {
    return row(Control::Check, std::move(widget), std::move(label), Write::Checked, std::move(options));
}

// The field is always the widget's own name here; one given in the options is overwritten.
Binding file_select(std::string widget, std::string label, PanelHook button, RowOptions options) {
    options.field = widget;
    Binding b = row(Control::FileSelect, std::move(widget), std::move(label), Write::Trimmed, std::move(options));
    b.on_button = std::move(button);
    return b;
}

Binding param_line(std::string widget, std::string label, std::string tooltip, RowOptions options) {
    // The separate argument replaces any tooltip that was set in the options.
    options.tooltip = std::move(tooltip);
    return row(Control::Params, std::move(widget), std::move(label), Write::ColonList, std::move(options));
}

// The widget name is fixed, so one panel can have one such line. It comes with its place, row 10
// across the full width.
Binding custom_line(std::string title, bool hide_both_passes) {
    Binding b = row(Control::Custom, "extra_both_passes", std::move(title), Write::Checked, {});
    b.hide_both_passes = hide_both_passes;
    b.place = wide(10);
    return b;
}

// Marked as not written, since the group covers several controls and has no single field. Its
// default place is rows 0 to 4 in columns 2 to 5.
Binding rate_group(RateGroup group) {
    Binding b;
    b.control = Control::Rate;
    b.widget = "modes";
    b.written = false;
    b.rate = std::move(group);
    b.place = right(0, 4, 5);
    return b;
}

// The page has six columns: left() takes 0 and 1, right() starts at 2, and wide() covers them all.
Place left(int row) { return {.row = row, .column = 0, .column_span = 2}; }

// The column span comes before the row span, the reverse of cell(): right(0, 4, 5) is four columns
// wide and five rows high.
Place right(int row, int column_span, int row_span) {
    return {.row = row, .column = 2, .row_span = row_span, .column_span = column_span};
}

Place wide(int row, int row_span) { return {.row = row, .column = 0, .row_span = row_span, .column_span = 6}; }

Place cell(int row, int column, int row_span, int column_span, Align align) {
    return {.row = row, .column = column, .row_span = row_span, .column_span = column_span, .align = align};
}

// Accepts a whole number with blanks around it and nothing else: " 42 " gives 42, while "12k",
// empty text and a number too large for long long give no value.
std::optional<long long> whole_number(const std::string& text) {
    const std::string s(tarvik::text::strip(text));
    long long value = 0;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    // from_chars does not accept a leading plus sign, so it is skipped by hand.
    if (first != last && *first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, last, value);
    // The parser stops at the first character it cannot use, so the end is checked as well;
    // otherwise "12k" would pass as 12.
    if (ec != std::errc() || end != last || first == last) return std::nullopt;
    return value;
}

std::optional<double> decimal_number(const std::string& text) {
    const std::string s(tarvik::text::strip(text));
    double value = 0;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    if (first != last && *first == '+') ++first;
    // from_chars reads the C locale's form whatever the process's locale is.
    const auto [end, ec] = std::from_chars(first, last, value);
    // from_chars also reads "inf" and "nan", which the last test turns away.
    if (ec != std::errc() || end != last || first == last || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Both ends are included, and an empty `before` adds no item: 0 to 2 with "Auto" gives "Auto",
// "0", "1", "2". If `first` is above `last`, no numbers are added.
std::vector<std::string> number_items(int first, int last, std::string before) {
    std::vector<std::string> out;
    if (!before.empty()) out.push_back(std::move(before));
    for (int i = first; i <= last; ++i) out.push_back(std::to_string(i));
    return out;
}

// Blank text gives an empty list, not a list with one empty entry. Otherwise empty parts are kept:
// "a::b" gives "a", "", "b", and "a:" gives "a" and "".
std::vector<std::string> colon_list(const std::string& text) {
    const std::string s(tarvik::text::strip(text));
    if (s.empty()) return {};
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const auto colon = s.find(':', start);
        // The last part has no colon after it and runs to the end of the text; the loop then
        // stops.
        out.push_back(s.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return out;
}

}  // namespace korvane
