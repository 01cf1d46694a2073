/*
 * Moves stored values into a panel's controls and finds controls and rows by name.
 * `update_profile` takes the values from the selected profile and `reload` from the current
 * video's record. Both walk `bound_`, turn each JSON value into a combo position, a check state or
 * a text, then set the rate group, and last the custom options text that the whole process shares.
 * The maps and `bound_` hold plain pointers, which `release` drops without deleting what they
 * point to.
 */
#include "korvane/encoders/common/settings_panel.h"

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QFont>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOption>

#include <fmt/format.h>

#include <limits>

#include "korvane/base/language.h"
#include "korvane/encoders/common/settings_panel_detail.h"
#include "korvane/encoders/setting_types.h"
#include "korvane/models/config.h"
#include "korvane/models/exceptions.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/style_texts.h"
#include "korvane/widgets/main/main_page.h"
#include "korvane/widgets/resources.h"
#include "tarvik/errors.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

namespace text = tarvik::text;
using namespace panel_detail;

const std::vector<std::string> pix_fmts = {"8-bit: yuv420p", "10-bit: yuv420p10le", "12-bit: yuv420p12le"};

const std::vector<std::string> recommended_bitrates = {
    "150k  ", "276k  ", "512k  ", "1024k",  "1800k",  "3000k",  "4000k",  "5000k",  "6000k",  "7500k", "9000k",
    "10000k", "12000k", "15000k", "17500k", "20000k", "25000k", "30000k", "40000k", "50000k", "Custom"};

const std::vector<std::string> recommended_qp = {"16", "17", "18", "19", "20", "21", "22", "23", "24", "25",
                                                 "26", "27", "28", "29", "30", "31", "32", "Custom"};

namespace panel_detail {

// Text is returned without JSON quotes, null becomes an empty text, and an array is joined with
// colons item by item, so [1, 2] gives "1:2". The float test has to come before the general number
// test, because floats are written through `Number` and whole numbers as JSON writes them. An
// object falls through to its JSON text.
std::string control_text(const ordered_json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return {};
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    if (v.is_number_float()) return Number(v.get<double>()).str();
    if (v.is_number()) return v.dump();
    if (v.is_array()) {
        std::vector<std::string> parts;
        for (const auto& item : v) parts.push_back(control_text(item));
        return text::join(parts, ":");
    }
    return v.dump();
}

std::vector<std::string> items_of(const QComboBox* box) {
    std::vector<std::string> out;
    for (int i = 0; i < box->count(); ++i) out.push_back(s(box->itemText(i)));
    return out;
}

}  // namespace panel_detail

namespace {

// For these names `determine_default` compares only the leading value of each item and treats a
// stored number as a shown value, not as a position.
bool is_rate_name(std::string_view name) {
    return name == "bitrate" || name == "crf" || name == "qp" || name == "qscale" || name == "cqp" || name == "q";
}

// A list written the way the log has always shown it: ['a', 'b'].
std::string list_text(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        // Single quotes are the rule; an item gets double quotes only when it contains a single
        // quote and no double quote. No character inside the item is escaped.
        const char quote = items[i].find('\'') != std::string::npos && items[i].find('"') == std::string::npos ? '"' : '\'';
        out += quote + items[i] + quote;
    }
    return out + "]";
}

}  // namespace

std::string& ffmpeg_extra_command() {
    static std::string shared;
    return shared;
}

QWidget* get_breaker() {
    auto* line = new QWidget;
    line->setMaximumHeight(2);
    line->setStyleSheet("background-color: #ccc; margin: auto 0; padding: auto 0;");
    return line;
}

// Only the first colon divides the item. An item without a colon is returned whole, trimmed.
std::string after_colon(std::string_view item) {
    const auto colon = item.find(':');
    return std::string(text::strip(colon == std::string_view::npos ? item : item.substr(colon + 1)));
}

// "1750k   (1280x720p @ 30fps)" is cut to "1750k   " and trimmed to "1750k". When a separator is
// absent, `find` gives npos and `substr` keeps the whole text, so "Custom" passes unchanged.
std::string leading_value(std::string_view item) {
    std::string_view v = item.substr(0, item.find('('));
    v = v.substr(0, v.find('-'));
    return std::string(text::strip(v));
}

// ---- construction -------------------------------------------------------------------------

SettingPanel::SettingPanel(QWidget* parent, MainPage& main_page, KorvaneApp& application, std::string key)
    : EncoderPanel(parent, main_page, application), profile_name(std::move(key)) {
    // The C locale keeps the number format these validators accept independent of the user's
    // system language.
    only_int = new QIntValidator(this);
    only_int->setLocale(QLocale::c());
    only_non_negative = new QIntValidator(0, std::numeric_limits<int>::max(), this);
    only_non_negative->setLocale(QLocale::c());
}

SettingPanel::~SettingPanel() {
    // Rows a panel made but never placed belong to no widget.
    for (QLayout* row : made_rows_)
        if (!row->parent()) delete row;
}

const Config& SettingPanel::config() const {
    if (!app.korvane.config) throw KorvaneInternalException("No configuration is loaded");
    return *app.korvane.config;
}

// Unlike `config`, this gives an empty text instead of throwing when no configuration is loaded.
std::string SettingPanel::theme() const { return app.korvane.config ? app.korvane.config->theme : std::string(); }

ordered_json SettingPanel::profile_value(std::string_view field) const {
    try {
        return config().encoder_opt(profile_name, field);
    } catch (const tarvik::KeyError&) {
        // No selected profile: the record type's defaults.
        const AnySettings fresh = default_settings(profile_name);
        // An encoder key without a record type has no defaults to fall back on, so the original
        // KeyError is passed on.
        if (!fresh) throw;
        if (auto v = fresh->read_field(field)) return *v;
        throw tarvik::AttributeError(fmt::format("{} has no option \"{}\"", fresh->record_name(), field));
    }
}

QWidget* SettingPanel::widget(std::string_view name) const {
    auto it = widgets.find(name);
    if (it == widgets.end()) throw tarvik::KeyError(std::string(name));
    return it->second;
}

// An unknown name and a control of another type both raise KeyError, so the result is never null.
// The two lookups below work the same way.
QComboBox* SettingPanel::combo_widget(std::string_view name) const {
    auto* w = qobject_cast<QComboBox*>(widget(name));
    if (!w) throw tarvik::KeyError(std::string(name) + " is not a combo box");
    return w;
}

QLineEdit* SettingPanel::line_widget(std::string_view name) const {
    auto* w = qobject_cast<QLineEdit*>(widget(name));
    if (!w) throw tarvik::KeyError(std::string(name) + " is not a text field");
    return w;
}

QCheckBox* SettingPanel::check_widget(std::string_view name) const {
    auto* w = qobject_cast<QCheckBox*>(widget(name));
    if (!w) throw tarvik::KeyError(std::string(name) + " is not a checkbox");
    return w;
}

QLayout* SettingPanel::row(std::string_view name) const {
    auto it = rows_.find(name);
    if (it == rows_.end()) throw tarvik::KeyError("no row " + std::string(name));
    return it->second;
}

// Each row becomes a child of the new line, and a Qt layout can have only one parent, so a row can
// be placed once. An unknown name raises KeyError through `row`. The line itself has no parent
// until the caller places it.
QHBoxLayout* SettingPanel::line_of(const std::vector<std::string>& names, bool stretch_between) const {
    auto* out = new QHBoxLayout;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i && stretch_between) out->addStretch();
        out->addLayout(row(names[i]));
    }
    return out;
}

// `rows_` serves the lookup by name, `made_rows_` the destructor. A second row under the same name
// replaces the first in `rows_`, but both stay in `made_rows_`.
void SettingPanel::remember_row(const std::string& name, QLayout* made) {
    rows_[name] = made;
    made_rows_.push_back(made);
}

// The result points into `bound_`, so it must not be kept across a change of that vector. It is
// null for a control that is not bound.
const SettingPanel::Bound* SettingPanel::bound(std::string_view widget_name) const {
    for (const auto& b : bound_)
        if (b.binding->widget == widget_name) return &b;
    return nullptr;
}

void SettingPanel::refresh(bool build_thumbnail) { main.page_update(build_thumbnail); }

QLabel* SettingPanel::guide_links(const std::vector<std::pair<std::string, std::string>>& links) {
    std::vector<std::string> anchors;
    // An entry with an empty address is skipped before the join, so it leaves no stray separator.
    for (const auto& [url, caption] : links)
        if (!url.empty()) anchors.push_back(link(url, t(caption), theme()));
    auto* label = new QLabel(q(text::join(anchors, " | ")), this);
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(true);
    label->setAlignment(Qt::AlignBottom | Qt::AlignLeft);
    return label;
}

QHBoxLayout* SettingPanel::advanced_separator(bool small_caption) {
    auto* row = new QHBoxLayout;
    auto* caption = new QLabel(q(t("Advanced")), this);
    caption->setAlignment(Qt::AlignCenter);
    if (small_caption) caption->setFont(QFont(QApplication::font().family(), 8, QFont::Medium));
    row->addWidget(get_breaker(), 1);
    row->addWidget(caption);
    row->addWidget(get_breaker(), 1);
    return row;
}

void SettingPanel::paintEvent(QPaintEvent*) {
    // Paints the plain widget's background, so the theme's style sheet reaches this subclass.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

// `made_rows_` is not cleared here, since the destructor still needs it to find the rows that have
// no parent.
void SettingPanel::release() {
    widgets.clear();
    labels.clear();
    opts.clear();
    bound_.clear();
    rows_.clear();
}

// ---- texts and defaults -----------------------------------------------------------------------

std::string SettingPanel::translate_tip(std::string_view tooltip) {
    std::vector<std::string> lines;
    for (auto l : text::split_lines(tooltip))
        if (!text::strip(l).empty()) lines.push_back(t(l));
    return text::join(lines, "\n");
}

// Works in stages: the items are reduced to the form in which values are stored, unset values get
// their fixed positions, a text is searched among the reduced items, and whatever remains counts
// as a position. The order matters, because a number that is a shown value must become text before
// the last stage.
std::optional<int> SettingPanel::determine_default(std::string_view widget_name, const ordered_json& opt,
                                                   const std::vector<std::string>& items, bool raise_error) const {
    const bool rate = is_rate_name(widget_name);
    std::vector<std::string> compared;
    compared.reserve(items.size());
    for (const auto& item : items) {
        if (widget_name == "pix_fmt") compared.push_back(after_colon(item));
        else if (rate) compared.push_back(leading_value(item));
        else compared.push_back(item);
    }

    const bool empty_text = opt.is_string() && opt.get_ref<const std::string&>().empty();
    // An unset bitrate selects position 5, which is "3000k" in the file's `recommended_bitrates`.
    // For crf, qp and qscale null and zero both count as unset and select position 6, which is
    // "22" in `recommended_qp`. An unset cqp or q gives no position at all.
    if (widget_name == "bitrate" && (opt.is_null() || empty_text)) return 5;
    const bool zero = opt.is_number() && opt.get<double>() == 0;
    if ((widget_name == "crf" || widget_name == "qp" || widget_name == "qscale") && (opt.is_null() || zero)) return 6;
    if ((widget_name == "cqp" || widget_name == "q") && opt.is_null()) return std::nullopt;

    ordered_json value = opt;
    // A stored rate number is the value shown in the list. With `recommended_qp`, 18 becomes "18"
    // and is found at position 2; taken as a position it would lie past the last item, which is at
    // 17.
    if (rate && opt.is_number()) value = control_text(opt);
    if (widget_name == "gpu" && opt.is_number()) {
        // -1 stands for the first item; other device numbers are searched as text.
        if (opt.get<double>() == -1) return 0;
        value = control_text(opt);
    }
    // The TAQ items are "Auto", "0", "1", "2", so a stored 1 has to match the text "1" at position
    // 2. Taken as a position it would select "0".
    if (widget_name == "pa_taq" && opt.is_number()) value = control_text(opt);

    if (value.is_string()) {
        const auto& wanted = value.get_ref<const std::string&>();
        for (std::size_t i = 0; i < compared.size(); ++i)
            if (compared[i] == wanted) return static_cast<int>(i);
        if (raise_error) throw KorvaneInternalException("");
        log().error(fmt::format("Could not set default for {} to {} as it's not in the list: {}", widget_name, wanted,
                                list_text(compared)));
        return 0;
    }
    // What is left is a position: false and true are the first two items, and a number is cut to a
    // whole one without a check against the number of items. Null, arrays and objects give none.
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number()) return static_cast<int>(value.get<double>());
    return std::nullopt;
}

// ---- setting the controls again -------------------------------------------------------------------

int SettingPanel::device_position(const std::vector<std::string>& items, const ordered_json& value) {
    // Devices are numbered by the tool, so the numbers need not count from 0 in order.
    if (!value.is_number()) return -1;
    // The number before an item's colon is compared, not the item's place. With "0: a" and "2: b",
    // a stored 2 gives position 1.
    const long long wanted = static_cast<long long>(value.get<double>());
    for (std::size_t i = 0; i < items.size(); ++i)
        if (whole_number(items[i].substr(0, items[i].find(':'))) == wanted) return static_cast<int>(i);
    return -1;
}

// Combos go through `determine_default`, so a profile text that is not in the list is logged and
// selects the first item, and a value without a position does the same silently. Device lists are
// matched by number instead.
void SettingPanel::apply_profile_value(const Bound& b, const ordered_json& value) {
    switch (b.binding->control) {
        case Control::Combo: {
            auto* box = static_cast<QComboBox*>(b.widget);
            if (b.binding->write == Write::DeviceNumber) {
                // A device that is not in the list gives -1, which leaves the combo with nothing
                // selected.
                box->setCurrentIndex(device_position(items_of(box), value));
                break;
            }
            box->setCurrentIndex(determine_default(b.binding->widget, value, items_of(box)).value_or(0));
            break;
        }
        case Control::Check:
        case Control::Custom:
            // Null leaves the box as it is.
            if (!value.is_null()) static_cast<QCheckBox*>(b.widget)->setChecked(records::truthy(value));
            break;
        default: set_line_text(static_cast<QLineEdit*>(b.widget), value, *b.binding);
    }
}

// Differs from the profile version in how it treats misses: a text that no item shows leaves the
// combo's selection alone instead of falling back to the first item. Names whose numbers are shown
// values still go through `determine_default`; for other combos a number is a position.
void SettingPanel::apply_record_value(const Bound& b, const ordered_json& value) {
    switch (b.binding->control) {
        case Control::Combo: {
            auto* box = static_cast<QComboBox*>(b.widget);
            const std::string& name = b.binding->widget;
            const auto items = items_of(box);
            if (b.binding->write == Write::DeviceNumber) {
                box->setCurrentIndex(device_position(items, value));
            } else if (name == "pix_fmt") {
                // The items carry a depth label, so only the part after the colon is compared with
                // the stored format. Without a match the selection stays.
                for (std::size_t i = 0; i < items.size(); ++i)
                    if (value.is_string() && after_colon(items[i]) == value.get_ref<const std::string&>())
                        box->setCurrentIndex(static_cast<int>(i));
            } else if (name == "gpu" || name == "pa_taq") {
                box->setCurrentIndex(determine_default(name, value, items).value_or(0));
            } else if (value.is_null()) {
                box->setCurrentIndex(0);
            } else if (value.is_boolean()) {
                box->setCurrentIndex(value.get<bool>() ? 1 : 0);
            } else if (value.is_number()) {
                box->setCurrentIndex(static_cast<int>(value.get<double>()));
            } else if (value.is_string()) {
                const int at = box->findText(q(value.get<std::string>()), Qt::MatchExactly | Qt::MatchCaseSensitive);
                // -1 means that no item has this text; passing it on would clear the selection.
                if (at >= 0) box->setCurrentIndex(at);
            }
            break;
        }
        case Control::Check:
        case Control::Custom: static_cast<QCheckBox*>(b.widget)->setChecked(records::truthy(value)); break;
        default: set_line_text(static_cast<QLineEdit*>(b.widget), value, *b.binding);
    }
}

void SettingPanel::update_profile() {
    // The loop runs over a copy, so a change of `bound_` by a handler of a control's signal cannot
    // invalidate it. The copied entries still point to the same bindings and widgets, which have
    // to outlive the loop.
    for (const auto& b : std::vector<Bound>(bound_)) apply_profile_value(b, profile_value(b.binding->field));
    const AnySettings fresh = default_settings(profile_name);
    // Only a record type with a bitrate field has rate values to put into the rate group.
    if (fresh && fresh->read_field("bitrate")) {
        auto from_profile = [this](std::string_view field) { return profile_value(field); };
        rate_step(from_profile, true);
    }
    // The shared text is assigned before the field, so a handler of the field's change signal
    // already finds the new text.
    ffmpeg_extra_command() = control_text(profile_value("extra"));
    if (ffmpeg_extras_widget) ffmpeg_extras_widget->setText(q(ffmpeg_extra_command()));
}

void SettingPanel::reload() {
    log().debug("Update reload called");
    // Taken before any control is touched, because setting controls emits change signals. The
    // guard puts the old flag back on the early return and on a throw too.
    UpdatingSettings hold(*this);
    const auto video = app.korvane.current_video;
    if (!video) return;
    const AnySettings& record = video->video_settings.video_encoder_settings;
    const SettingType* type = find_setting_type(profile_name);
    // The fields are read by name from the record, so a record of another encoder would fill the
    // controls with wrong or absent values. The check comes before the first control changes.
    if (!record || !type || record->record_name() != type->record_name)
        throw KorvaneInternalException("The queued video's settings are not " +
                                       std::string(type ? type->record_name : std::string_view(profile_name)));
    // A field that the record does not have reads as null, and the step for each kind of control
    // decides what null means.
    auto stored = [&record](std::string_view field) {
        auto v = record->read_field(field);
        return v ? *v : ordered_json();
    };
    for (const auto& b : std::vector<Bound>(bound_)) apply_record_value(b, stored(b.binding->field));
    // `mode` has a value only once a rate group was made; a panel without one skips this step.
    if (mode) rate_step(stored, false);
    ffmpeg_extra_command() = record->extra;
    if (ffmpeg_extras_widget) ffmpeg_extras_widget->setText(q(ffmpeg_extra_command()));
}

}  // namespace korvane
