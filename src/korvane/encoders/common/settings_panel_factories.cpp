// The factories behind a panel table's rows, and the standard page they are laid out on.

#include "korvane/encoders/common/settings_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <fmt/format.h>

#include <algorithm>

#include "korvane/base/language.h"
#include "korvane/encoders/common/settings_panel_detail.h"
#include "korvane/widgets/common/combo.h"
#include "korvane/widgets/common/enabled_with.h"
#include "korvane/widgets/common/guarded.h"
#include "korvane/widgets/common/least_width.h"
#include "korvane/widgets/main/main_page.h"
#include "korvane/widgets/resources.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

namespace text = tarvik::text;
using namespace panel_detail;

namespace {

// The panel's class without its namespaces, as the log names it.
std::string class_name(const QObject* object) {
    const std::string full = object->metaObject()->className();
    // The search runs from the end, so nested namespaces all drop away; the 2 skips both colons,
    // and "korvane::VCEPanel" becomes "VCEPanel".
    const auto colons = full.rfind("::");
    return colons == std::string::npos ? full : full.substr(colons + 2);
}

// The change handler of a control: its own hook, else the refresh without the preview step.
std::function<void()> change_handler(SettingPanel* panel, const Binding& b) {
    // The hook and the widget name are copied into the closure, so the handler does not depend on
    // `b` after the row is built. The panel is held as a bare pointer, which is enough because the
    // panel is also the receiver in each connect that uses this handler.
    return [panel, hook = b.on_change, what = b.widget] {
        guarded(what, [&] {
            if (hook) hook(*panel);
            else panel->main.page_update(false);
        });
    };
}

}  // namespace

// A row's caption, as wide as the table says or as its text needs where that is more.
QLabel* SettingPanel::caption(const Binding& b) {
    if (b.label_width) return new AtLeast<QLabel>(b.label_width, Least::Width, q(t(b.label)), this);
    return new QLabel(q(t(b.label)), this);
}

// Builds the row and records it for later: `widgets` and `labels` by name, and `bound_` for
// `gather`. `bound_` keeps the address of `b`, so the binding has to be the element stored in
// `table_`, not a temporary.
QHBoxLayout* SettingPanel::_add_combo_box(const Binding& b) {
    auto* layout = new QHBoxLayout;
    // An item source takes precedence over the fixed list and is asked once, when the row is
    // built.
    std::vector<std::string> items = b.item_source ? b.item_source(*this) : b.items;
    // Only the first item is translated. The write modes that leave a field unset go by position 0
    // and not by its text, so the translated word does not reach the record through them.
    if (b.translate_first_item && !items.empty()) items[0] = t(items[0]);

    // Without a caption nothing is entered in `labels`, so `lay_out_page` keeps the row in one
    // piece.
    if (!b.label.empty()) {
        QLabel* label = caption(b);
        if (!b.tooltip.empty()) label->setToolTip(q(translate_tip(b.tooltip)));
        labels[b.widget] = label;
        layout->addWidget(label);
    }
    // A width the table gives is the least: the widest item always fits.
    Combo* box = b.width       ? new AtLeast<Combo>(b.width, Least::Width, this)
                 : b.min_width ? new AtLeast<Combo>(b.min_width, Least::Grow, this)
                               : new Combo(this);
    box->setObjectName(q(b.widget));
    for (const auto& item : items) box->addItem(q(item));
    // A device's number need not equal its position in the list, so the stored number is looked up
    // among the items. `gathered_value` goes the other way and reads the number before the colon.
    if (!b.field.empty() && b.write == Write::DeviceNumber) {
        box->setCurrentIndex(device_position(items, profile_value(b.field)));
        opts.emplace_back(b.widget, b.field);
        bound_.push_back({&b, box});
    } else if (!b.field.empty()) {
        // A stored value that matches no item selects the first one.
        box->setCurrentIndex(determine_default(b.widget, profile_value(b.field), items).value_or(0));
        opts.emplace_back(b.widget, b.field);
        bound_.push_back({&b, box});
    } else {
        // With no field the row stays out of `bound_`: it shows its default position, and `gather`
        // writes nothing for it.
        box->setCurrentIndex(b.default_position);
        log().warning(fmt::format("No opt provided for widget {} {}", class_name(this), b.widget));
    }
    box->setEnabled(b.enabled);
    if (!b.tooltip.empty()) box->setToolTip(q(translate_tip(b.tooltip)));
    box->widen_list(box->minimumSizeHint().width() + 20);
    // Connected only after the items and the stored position are set, as both can change the index
    // and would otherwise run the handler while the page is still being built.
    connect(box, &QComboBox::currentIndexChanged, this, change_handler(this, b));
    widgets[b.widget] = box;
    layout->addWidget(box);
    return layout;
}

// The default text stands in both for a missing value and for a stored empty text, since both come
// out of `control_text` as nothing.
void SettingPanel::set_line_text(QLineEdit* field, const ordered_json& value, const Binding& b) {
    std::string shown = control_text(value);
    if (shown.empty()) shown = b.default_text;
    field->setText(q(shown));
}

QHBoxLayout* SettingPanel::_add_text_box(const Binding& b) {
    auto* layout = new QHBoxLayout;
    QLabel* label = caption(b);
    if (!b.tooltip.empty()) label->setToolTip(q(translate_tip(b.tooltip)));
    labels[b.widget] = label;
    auto* field = new QLineEdit(this);
    field->setObjectName(q(b.widget));
    if (!b.placeholder.empty()) field->setPlaceholderText(q(b.placeholder));
    if (!b.field.empty()) {
        // The text is set before `textChanged` is connected below, so loading the stored value
        // does not count as an edit.
        set_line_text(field, profile_value(b.field), b);
        opts.emplace_back(b.widget, b.field);
        bound_.push_back({&b, field});
    } else {
        field->setText(q(b.default_text));
        log().warning(fmt::format("No opt provided for widget {} {}", class_name(this), b.widget));
    }
    field->setEnabled(b.enabled);
    if (!b.tooltip.empty()) field->setToolTip(q(translate_tip(b.tooltip)));
    connect(field, &QLineEdit::textChanged, this, change_handler(this, b));
    // A line edit does not take ownership of its validator, so one validator can serve many
    // fields. Text can still be empty while it is being typed; what that means for the record is
    // settled in `gathered_value`.
    if (b.whole_numbers) field->setValidator(b.non_negative ? only_non_negative : only_int);
    // This width is exact, unlike a combo's, where the table's width is only the least.
    if (b.width) field->setFixedWidth(b.width);
    widgets[b.widget] = field;
    layout->addWidget(label);
    layout->addWidget(field);
    return layout;
}

// There is no branch for a row without a field here: the box is always bound, so a written check
// row has to name a field its record has, or `assign` throws during `gather`.
QHBoxLayout* SettingPanel::_add_check_box(const Binding& b) {
    auto* layout = new QHBoxLayout;
    auto* box = new QCheckBox(q(t(b.label)), this);
    box->setObjectName(q(b.widget));
    opts.emplace_back(b.widget, b.field);
    bound_.push_back({&b, box});
    box->setChecked(records::truthy(profile_value(b.field)));
    box->setEnabled(b.enabled);
    if (!b.tooltip.empty()) box->setToolTip(q(translate_tip(b.tooltip)));
    connect(box, &QCheckBox::toggled, this, change_handler(this, b));
    widgets[b.widget] = box;
    layout->addWidget(box);
    return layout;
}

// The caption and text field of a file or parameter row, sharing the row's tooltip.
std::pair<QLabel*, QLineEdit*> SettingPanel::captioned_line(const Binding& b) {
    // Creates and registers the pair but neither lays it out nor connects it; the caller loads any
    // text first and connects afterwards.
    QLabel* label = caption(b);
    labels[b.widget] = label;
    auto* field = new QLineEdit(this);
    field->setObjectName(q(b.widget));
    if (!b.tooltip.empty()) {
        label->setToolTip(q(b.tooltip));
        field->setToolTip(q(b.tooltip));
    }
    return {label, field};
}

QHBoxLayout* SettingPanel::_add_file_select(const Binding& b) {
    auto* layout = new QHBoxLayout;
    auto [label, field] = captioned_line(b);
    field->setEnabled(b.enabled);
    opts.emplace_back(b.widget, b.widget);
    bound_.push_back({&b, field});
    connect(field, &QLineEdit::textChanged, this, change_handler(this, b));
    auto* button = new QPushButton(this);
    // A missing icon is only logged, so the row still gets a working button, just without a
    // picture.
    try {
        button->setIcon(QIcon(q(get_icon("rezu-file-search", theme()))));
    } catch (const std::exception& e) {
        log().warning(e.what());
    }
    connect(button, &QPushButton::clicked, this, [this, hook = b.on_button, what = b.widget] {
        guarded(what, [&] {
            if (hook) hook(*this);
        });
    });
    enabled_with(*field, *button);
    widgets[b.widget] = field;
    layout->addWidget(label);
    layout->addWidget(field);
    layout->addWidget(button);
    return layout;
}

QHBoxLayout* SettingPanel::_add_param_line(const Binding& b) {
    auto* layout = new QHBoxLayout;
    auto [label, field] = captioned_line(b);
    set_line_text(field, profile_value(b.field), b);
    opts.emplace_back(b.widget, b.field);
    bound_.push_back({&b, field});
    field->setEnabled(b.enabled);
    // A parameter can change the picture, so its refresh includes the preview step.
    connect(field, &QLineEdit::textChanged, this, [this, hook = b.on_change, what = b.widget] {
        guarded(what, [&] {
            if (hook) hook(*this);
            else main.page_update();
        });
    });
    widgets[b.widget] = field;
    layout->addWidget(label);
    layout->addWidget(field);
    return layout;
}

// The row holds two controls with separate routes. The text goes through `ffmpeg_extra_update` and
// is written by `gather` as "extra"; only the checkbox is bound to the binding's own field.
QHBoxLayout* SettingPanel::_add_custom(const Binding& b) {
    auto* layout = new QHBoxLayout;
    auto* label = new QLabel(q(t(b.label)), this);
    label->setToolTip(q(t("Extra flags or options, cannot modify existing settings")));
    // The caption is filed under this fixed name while the row is remembered as "custom", so
    // `split_caption` finds no label for it and the row stays whole.
    labels["ffmpeg_options"] = label;
    ffmpeg_extras_widget = new QLineEdit(q(ffmpeg_extra_command()), this);
    connect(ffmpeg_extras_widget, &QLineEdit::textChanged, this,
            [this] { guarded("ffmpeg_extra_update", [&] { ffmpeg_extra_update(); }); });
    auto* both = new QCheckBox(q(t("Both Passes")), this);
    opts.emplace_back(b.widget, b.field);
    bound_.push_back({&b, both});
    connect(both, &QCheckBox::toggled, this, change_handler(this, b));
    widgets[b.widget] = both;
    layout->addWidget(label);
    layout->addWidget(ffmpeg_extras_widget);
    // A hidden box is left out of the layout but stays a child of the panel and stays bound, so
    // `gather` can still read it.
    if (b.hide_both_passes) both->hide();
    else layout->addWidget(both);
    return layout;
}

void SettingPanel::ffmpeg_extra_update() {
    if (!ffmpeg_extras_widget) return;
    // Only the stored command is stripped. The field keeps what was typed, so a space typed
    // between two options does not vanish under the cursor.
    ffmpeg_extra_command() = std::string(text::strip(s(ffmpeg_extras_widget->text())));
    refresh(false);
}

Binding SettingPanel::init_max_mux(std::string tooltip) {
    if (tooltip.empty()) tooltip = "Useful when you have the \"Too many packets buffered for output stream\" error";
    return combo("max_mux", "Max Muxing Queue Size", {"default", "1024", "2048", "4096", "8192"},
                 {.field = "max_muxing_queue_size", .tooltip = std::move(tooltip)});
}

// The `AfterColon` mode stores the part of the item that `after_colon` picks out, not the whole
// text shown in the list.
Binding SettingPanel::init_pix_fmt(std::vector<std::string> supported_formats, PanelHook on_change) {
    return combo("pix_fmt", "Bit Depth", std::move(supported_formats),
                 {.write = Write::AfterColon,
                  .tooltip = "Pixel Format (requires at least 10-bit for HDR)",
                  .on_change = std::move(on_change)});
}

void SettingPanel::build_table(const PanelTable& table) {
    // The copy comes first because the rows keep pointers into `table_.bindings`. Replacing or
    // growing that list after the loop would leave `bound_` dangling.
    table_ = table;
    for (const Binding& b : table_.bindings) {
        switch (b.control) {
            case Control::Combo: remember_row(b.widget, _add_combo_box(b)); break;
            case Control::Text: remember_row(b.widget, _add_text_box(b)); break;
            case Control::Check: remember_row(b.widget, _add_check_box(b)); break;
            case Control::FileSelect: remember_row(b.widget, _add_file_select(b)); break;
            case Control::Params: remember_row(b.widget, _add_param_line(b)); break;
            case Control::Custom: remember_row("custom", _add_custom(b)); break;
            case Control::Rate:
                // A rate binding without a rate group builds nothing, and `lay_out_page` skips it
                // by the same test.
                if (b.rate) remember_row("modes", _add_modes(*b.rate));
                break;
        }
    }
}

namespace {

Qt::Alignment alignment(Align align) {
    switch (align) {
        case Align::Bottom: return Qt::AlignBottom;
        case Align::Right: return Qt::AlignRight;
        case Align::None: break;
    }
    // An empty alignment lets the item fill its grid cells.
    return {};
}

// These names must match those `build_table` gives to `remember_row`, or `row` would not find the
// line.
std::string row_name(const Binding& b) {
    if (b.control == Control::Custom) return "custom";
    if (b.control == Control::Rate) return "modes";
    return b.widget;
}

}  // namespace

// Turns the table into grid items, then adds them to the grid in reading order. Neighbouring
// bindings with an equal place share one line. It needs the rows from `build_table`, so it must
// run after it.
void SettingPanel::lay_out_page(std::vector<PageItem> extras) {
    std::vector<PageItem> items;
    // A captioned row of the left column stands in two grid cells, its caption
    // in the first and its control in the second, so the controls of all its
    // rows start at one place whatever the captions' lengths in a language.
    auto split_caption = [&](const Place& place, const std::string& name) {
        if (place.column != 0 || place.column_span != 2 || place.row_span != 1) return false;
        const auto label = labels.find(name);
        auto* line = qobject_cast<QHBoxLayout*>(row(name));
        // The caption is taken out only if it really is the first of at least two items in a
        // horizontal line. Check boxes have no entry in `labels` and so keep both columns.
        if (label == labels.end() || !line || line->count() < 2 || line->itemAt(0)->widget() != label->second)
            return false;
        line->removeWidget(label->second);
        // A row at row 3, column 0, spanning 2 becomes the caption at (3, 0) and the rest of the
        // line at (3, 1), each one column wide.
        Place caption = place, control = place;
        caption.column_span = control.column_span = 1;
        control.column = 1;
        items.push_back({caption, label->second});
        items.push_back({control, nullptr, line});
        return true;
    };
    // Used when no custom row is placed; the links then go to row 11.
    int custom_row = 10;
    std::vector<std::string> line;
    Place line_place;
    auto end_line = [&] {
        if (line.empty()) return;
        if (line.size() == 1 && split_caption(line_place, line.front())) {
            line.clear();
            return;
        }
        items.push_back({line_place, nullptr, line.size() == 1 ? row(line.front()) : line_of(line)});
        line.clear();
    };
    for (const Binding& b : table_.bindings) {
        if (b.control == Control::Rate && !b.rate) continue;
        if (b.control == Control::Custom && b.place.placed()) custom_row = b.place.row;
        // The finished line must be closed before `line_place` changes, as `end_line` places it
        // there. Only neighbours are joined: places A, B, A give three items, the first and last
        // in the same cells.
        if (!b.place.placed() || !(b.place == line_place)) end_line();
        // An unplaced row still exists and is still gathered; it is just not put on the grid from
        // the table.
        if (!b.place.placed()) continue;
        line_place = b.place;
        line.push_back(row_name(b));
    }
    // The last line has no following binding to close it.
    end_line();
    if (!table_.links.empty()) {
        const Place under_custom = {.row = custom_row + 1, .column_span = 6, .align = Align::Bottom};
        items.push_back({table_.links_place.placed() ? table_.links_place : under_custom, guide_links(table_.links)});
    }
    // Added before the sort, so extras fall in by their place, and after the table's own items
    // where the row and column are equal.
    items.insert(items.end(), extras.begin(), extras.end());
    // Top to bottom, left to right: items that share grid cells keep the order
    // they were always added in, so the grid shares out the space as before.
    std::stable_sort(items.begin(), items.end(), [](const PageItem& a, const PageItem& b) {
        return std::pair(a.place.row, a.place.column) < std::pair(b.place.row, b.place.column);
    });

    auto* grid = new QGridLayout;
    for (const PageItem& item : items) {
        const Place& p = item.place;
        if (item.widget) grid->addWidget(item.widget, p.row, p.column, p.row_span, p.column_span, alignment(p.align));
        if (item.layout) grid->addLayout(item.layout, p.row, p.column, p.row_span, p.column_span, alignment(p.align));
    }
    // A negative row means that no row is stretched.
    if (table_.stretch_row >= 0) grid->setRowStretch(table_.stretch_row, 1);
    // A widget accepts one layout and takes ownership of it, so a page is laid out once.
    setLayout(grid);
    hide();
}

}  // namespace korvane
