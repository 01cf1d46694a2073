#include "korvane/encoders/common/settings_panel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "korvane/base/language.h"
#include "korvane/encoders/setting_types.h"
#include "korvane/models/config.h"
#include "korvane/models/exceptions.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/combo.h"
#include "korvane/widgets/common/enabled_with.h"
#include "korvane/widgets/common/guarded.h"
#include "korvane/widgets/common/least_width.h"
#include "korvane/widgets/common/style_texts.h"
#include "korvane/widgets/main/main_page.h"
#include "korvane/widgets/resources.h"
#include "tarvik/errors.h"
#include "tarvik/log.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

namespace text = tarvik::text;

const std::vector<std::string> pix_fmts = {"8-bit: yuv420p", "10-bit: yuv420p10le", "12-bit: yuv420p12le"};

const std::vector<std::string> recommended_bitrates = {
    "150k  ", "276k  ", "512k  ", "1024k",  "1800k",  "3000k",  "4000k",  "5000k",  "6000k",  "7500k", "9000k",
    "10000k", "12000k", "15000k", "17500k", "20000k", "25000k", "30000k", "40000k", "50000k", "Custom"};

const std::vector<std::string> recommended_qp = {"16", "17", "18", "19", "20", "21", "22", "23", "24", "25",
                                                 "26", "27", "28", "29", "30", "31", "32", "Custom"};

namespace {

tarvik::logging::Logger& log() { return tarvik::logging::get_logger("korvane"); }

QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string s(const QString& v) { return v.toStdString(); }

bool is_rate_name(std::string_view name) {
    return name == "bitrate" || name == "crf" || name == "qp" || name == "qscale" || name == "cqp" || name == "q";
}

// A stored value as a control shows it: texts as they are, numbers in their
// decimal form (22, 22.5), lists joined with ":", none as nothing.
std::string value_text(const ordered_json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return {};
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    if (v.is_number_float()) return Number(v.get<double>()).str();
    if (v.is_number()) return v.dump();
    if (v.is_array()) {
        std::vector<std::string> parts;
        for (const auto& item : v) parts.push_back(value_text(item));
        return text::join(parts, ":");
    }
    return v.dump();
}

// A list written the way the log has always shown it: ['a', 'b'].
std::string list_text(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        const char quote = items[i].find('\'') != std::string::npos && items[i].find('"') == std::string::npos ? '"' : '\'';
        out += quote + items[i] + quote;
    }
    return out + "]";
}

ordered_json number_json(double value) {
    if (std::floor(value) == value && std::fabs(value) < 1e15) return static_cast<long long>(value);
    return value;
}

std::string first_word(std::string_view item) {
    const auto blank = item.find(' ');
    return std::string(blank == std::string_view::npos ? item : item.substr(0, blank));
}

std::vector<std::string> items_of(const QComboBox* box) {
    std::vector<std::string> out;
    for (int i = 0; i < box->count(); ++i) out.push_back(s(box->itemText(i)));
    return out;
}

int custom_index(const QComboBox* box) {
    for (int i = 0; i < box->count(); ++i)
        if (text::iequals_ascii(s(box->itemText(i)), "custom")) return i;
    return box->count() - 1;
}

// The panel's class without its namespaces, as the log names it.
std::string class_name(const QObject* object) {
    const std::string full = object->metaObject()->className();
    const auto colons = full.rfind("::");
    return colons == std::string::npos ? full : full.substr(colons + 2);
}

bool shows_custom(const QComboBox* box) { return text::iequals_ascii(s(box->currentText()), "custom"); }

std::string rstrip_chars(std::string value, std::string_view chars) {
    while (!value.empty() && chars.find(value.back()) != std::string_view::npos) value.pop_back();
    return value;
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

std::string after_colon(std::string_view item) {
    const auto colon = item.find(':');
    return std::string(text::strip(colon == std::string_view::npos ? item : item.substr(colon + 1)));
}

std::string leading_value(std::string_view item) {
    std::string_view v = item.substr(0, item.find('('));
    v = v.substr(0, v.find('-'));
    return std::string(text::strip(v));
}

// ---- construction -------------------------------------------------------------------------

SettingPanel::SettingPanel(QWidget* parent, MainPage& main_page, KorvaneApp& application, std::string key)
    : EncoderPanel(parent, main_page, application), profile_name(std::move(key)) {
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

std::string SettingPanel::theme() const { return app.korvane.config ? app.korvane.config->theme : std::string(); }

ordered_json SettingPanel::profile_value(std::string_view field) const {
    try {
        return config().encoder_opt(profile_name, field);
    } catch (const tarvik::KeyError&) {
        // No selected profile: the record type's defaults.
        const AnySettings fresh = default_settings(profile_name);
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

QHBoxLayout* SettingPanel::line_of(const std::vector<std::string>& names, bool stretch_between) const {
    auto* out = new QHBoxLayout;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i && stretch_between) out->addStretch();
        out->addLayout(row(names[i]));
    }
    return out;
}

void SettingPanel::remember_row(const std::string& name, QLayout* made) {
    rows_[name] = made;
    made_rows_.push_back(made);
}

const SettingPanel::Bound* SettingPanel::bound(std::string_view widget_name) const {
    for (const auto& b : bound_)
        if (b.binding->widget == widget_name) return &b;
    return nullptr;
}

void SettingPanel::refresh(bool build_thumbnail) { main.page_update(build_thumbnail); }

QLabel* SettingPanel::guide_links(const std::vector<std::pair<std::string, std::string>>& links) {
    std::vector<std::string> anchors;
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
    if (widget_name == "bitrate" && (opt.is_null() || empty_text)) return 5;
    const bool zero = opt.is_number() && opt.get<double>() == 0;
    if ((widget_name == "crf" || widget_name == "qp" || widget_name == "qscale") && (opt.is_null() || zero)) return 6;
    if ((widget_name == "cqp" || widget_name == "q") && opt.is_null()) return std::nullopt;

    ordered_json value = opt;
    if (rate && opt.is_number()) value = value_text(opt);
    if (widget_name == "gpu" && opt.is_number()) {
        if (opt.get<double>() == -1) return 0;
        value = value_text(opt);
    }
    if (widget_name == "pa_taq" && opt.is_number()) value = value_text(opt);

    if (value.is_string()) {
        const auto& wanted = value.get_ref<const std::string&>();
        for (std::size_t i = 0; i < compared.size(); ++i)
            if (compared[i] == wanted) return static_cast<int>(i);
        if (raise_error) throw KorvaneInternalException("");
        log().error(fmt::format("Could not set default for {} to {} as it's not in the list: {}", widget_name, wanted,
                                list_text(compared)));
        return 0;
    }
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number()) return static_cast<int>(value.get<double>());
    return std::nullopt;
}

// ---- the factories --------------------------------------------------------------------------

namespace {

// The change handler of a control: its own hook, else the refresh without the preview step.
std::function<void()> change_handler(SettingPanel* panel, const Binding& b) {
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

QHBoxLayout* SettingPanel::_add_combo_box(const Binding& b) {
    auto* layout = new QHBoxLayout;
    std::vector<std::string> items = b.item_source ? b.item_source(*this) : b.items;
    if (b.translate_first_item && !items.empty()) items[0] = t(items[0]);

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
    if (!b.field.empty() && b.write == Write::DeviceNumber) {
        box->setCurrentIndex(device_position(items, profile_value(b.field)));
        opts.emplace_back(b.widget, b.field);
        bound_.push_back({&b, box});
    } else if (!b.field.empty()) {
        box->setCurrentIndex(determine_default(b.widget, profile_value(b.field), items).value_or(0));
        opts.emplace_back(b.widget, b.field);
        bound_.push_back({&b, box});
    } else {
        box->setCurrentIndex(b.default_position);
        log().warning(fmt::format("No opt provided for widget {} {}", class_name(this), b.widget));
    }
    box->setEnabled(b.enabled);
    if (!b.tooltip.empty()) box->setToolTip(q(translate_tip(b.tooltip)));
    box->widen_list(box->minimumSizeHint().width() + 20);
    connect(box, &QComboBox::currentIndexChanged, this, change_handler(this, b));
    widgets[b.widget] = box;
    layout->addWidget(box);
    return layout;
}

void SettingPanel::set_line_text(QLineEdit* field, const ordered_json& value, const Binding& b) {
    std::string shown = value_text(value);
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
    if (b.whole_numbers) field->setValidator(b.non_negative ? only_non_negative : only_int);
    if (b.width) field->setFixedWidth(b.width);
    widgets[b.widget] = field;
    layout->addWidget(label);
    layout->addWidget(field);
    return layout;
}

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

QHBoxLayout* SettingPanel::_add_custom(const Binding& b) {
    auto* layout = new QHBoxLayout;
    auto* label = new QLabel(q(t(b.label)), this);
    label->setToolTip(q(t("Extra flags or options, cannot modify existing settings")));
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
    if (b.hide_both_passes) both->hide();
    else layout->addWidget(both);
    return layout;
}

void SettingPanel::ffmpeg_extra_update() {
    if (!ffmpeg_extras_widget) return;
    ffmpeg_extra_command() = std::string(text::strip(s(ffmpeg_extras_widget->text())));
    refresh(false);
}

Binding SettingPanel::init_max_mux(std::string tooltip) {
    if (tooltip.empty()) tooltip = "Useful when you have the \"Too many packets buffered for output stream\" error";
    return combo("max_mux", "Max Muxing Queue Size", {"default", "1024", "2048", "4096", "8192"},
                 {.field = "max_muxing_queue_size", .tooltip = std::move(tooltip)});
}

Binding SettingPanel::init_pix_fmt(std::vector<std::string> supported_formats, PanelHook on_change) {
    return combo("pix_fmt", "Bit Depth", std::move(supported_formats),
                 {.write = Write::AfterColon,
                  .tooltip = "Pixel Format (requires at least 10-bit for HDR)",
                  .on_change = std::move(on_change)});
}

void SettingPanel::build_table(const PanelTable& table) {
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
    return {};
}

std::string row_name(const Binding& b) {
    if (b.control == Control::Custom) return "custom";
    if (b.control == Control::Rate) return "modes";
    return b.widget;
}

}  // namespace

void SettingPanel::lay_out_page(std::vector<PageItem> extras) {
    std::vector<PageItem> items;
    // A captioned row of the left column stands in two grid cells, its caption
    // in the first and its control in the second, so the controls of all its
    // rows start at one place whatever the captions' lengths in a language.
    auto split_caption = [&](const Place& place, const std::string& name) {
        if (place.column != 0 || place.column_span != 2 || place.row_span != 1) return false;
        const auto label = labels.find(name);
        auto* line = qobject_cast<QHBoxLayout*>(row(name));
        if (label == labels.end() || !line || line->count() < 2 || line->itemAt(0)->widget() != label->second)
            return false;
        line->removeWidget(label->second);
        Place caption = place, control = place;
        caption.column_span = control.column_span = 1;
        control.column = 1;
        items.push_back({caption, label->second});
        items.push_back({control, nullptr, line});
        return true;
    };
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
        if (!b.place.placed() || !(b.place == line_place)) end_line();
        if (!b.place.placed()) continue;
        line_place = b.place;
        line.push_back(row_name(b));
    }
    end_line();
    if (!table_.links.empty()) {
        const Place under_custom = {.row = custom_row + 1, .column_span = 6, .align = Align::Bottom};
        items.push_back({table_.links_place.placed() ? table_.links_place : under_custom, guide_links(table_.links)});
    }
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
    if (table_.stretch_row >= 0) grid->setRowStretch(table_.stretch_row, 1);
    setLayout(grid);
    hide();
}

// ---- the rate group ---------------------------------------------------------------------------

QGridLayout* SettingPanel::_add_modes(const RateGroup& group) {
    recommended_bitrates = group.bitrates;
    recommended_qps = group.qps;
    qp_name = group.qp_name;
    quality_row_ = group.add_qp;
    show_passes_ = group.show_bitrate_passes && !group.disable_bitrate;
    auto* quality_frame = new QGroupBox(this);
    quality_frame->setStyleSheet(q(group_box_style()));
    // Each control is made inside the frame that shows it: moved there by the
    // layout, it would be restyled once more.
    auto* quality_row = new QHBoxLayout(quality_frame);
    mode_group = new QButtonGroup(this);
    mode_group->setExclusive(true);
    connect(mode_group, &QButtonGroup::buttonClicked, this,
            [this](QAbstractButton* button) { guarded("set_mode", [&] { set_mode(button); }); });

    const std::string upper = text::upper_ascii(qp_name);
    const std::string hint = upper + " " + t("is extremely source dependant") + ",\n" + t("the resolution-to-") +
                             upper + " " + t("are mere suggestions!");
    auto rate_changed = [this] { guarded("mode_update", [&] { mode_update(); }); };
    auto rebuild = [this] { guarded("build_commands", [&] { main.build_commands(); }); };

    QGroupBox* bitrate_frame = nullptr;
    bool stored_bitrate = false;
    if (!group.disable_bitrate) {
        bitrate_frame = new QGroupBox(this);
        bitrate_frame->setStyleSheet(q(group_box_style()));
        auto* bitrate_row = new QHBoxLayout(bitrate_frame);
        bitrate_radio = new AtLeast<QRadioButton>(80, Least::Width, "Bitrate", bitrate_frame);
        mode_group->addButton(bitrate_radio);

        auto* bitrate = new Combo(bitrate_frame);
        for (const auto& item : group.bitrates) bitrate->addItem(q(item));
        passes_combo_ = new Combo(group.show_bitrate_passes ? static_cast<QWidget*>(bitrate_frame) : this);
        passes_combo_->addItems({"1", "2"});
        passes_combo_->setCurrentIndex(1);
        // A one-pass bitrate choice of the profile stays one pass.
        if (show_passes_ && profile_value("bitrate_passes") == 1) passes_combo_->setCurrentIndex(0);
        connect(passes_combo_, &QComboBox::currentIndexChanged, this, rate_changed);
        widgets["bitrate"] = bitrate;
        widgets["bitrate_passes"] = passes_combo_;

        const ordered_json stored = profile_value("bitrate");
        stored_bitrate = stored.is_string() && !stored.get_ref<const std::string&>().empty();
        bool custom = false;
        try {
            bitrate->setCurrentIndex(determine_default("bitrate", stored, group.bitrates, true).value_or(0));
        } catch (const KorvaneInternalException&) {
            bitrate->setCurrentIndex(custom_index(bitrate));
            custom = true;
        }
        connect(bitrate, &QComboBox::currentIndexChanged, this, rate_changed);

        auto* custom_bitrate = new QLineEdit(q(custom ? value_text(stored) : std::string("3000")), bitrate_frame);
        custom_bitrate->setValidator(only_int);
        custom_bitrate->setFixedWidth(100);
        custom_bitrate->setEnabled(custom);
        connect(custom_bitrate, &QLineEdit::textChanged, this, rebuild);
        widgets["custom_bitrate"] = custom_bitrate;

        bitrate_row->addWidget(bitrate_radio);
        bitrate_row->addWidget(bitrate, 1);
        bitrate_row->addStretch();
        if (group.show_bitrate_passes) {
            bitrate_row->addWidget(new QLabel(q(t("Passes") + ":"), bitrate_frame));
            bitrate_row->addWidget(passes_combo_);
        } else {
            passes_combo_->hide();
        }
        bitrate_row->addStretch();
        bitrate_row->addWidget(new QLabel(q(t("Custom") + ":"), bitrate_frame));
        bitrate_row->addWidget(custom_bitrate);
        bitrate_row->addWidget(new QLabel("k", bitrate_frame));

        qp_radio = new AtLeast<QRadioButton>(80, Least::Width, q(upper), quality_frame);
        qp_radio->setChecked(true);
        qp_radio->setToolTip(q(hint));
        mode_group->addButton(qp_radio);
    }

    auto* quality = new Combo(quality_frame);
    quality->setToolTip(q(hint));
    for (const auto& item : group.qps) quality->addItem(q(item));
    const ordered_json stored_quality = profile_value(qp_name);
    bool custom_quality = false;
    try {
        quality->setCurrentIndex(determine_default(qp_name, stored_quality, group.qps, true).value_or(0));
    } catch (const KorvaneInternalException&) {
        if (!group.disable_custom_qp) {
            quality->setCurrentIndex(custom_index(quality));
            custom_quality = true;
        } else {
            quality->setCurrentIndex(0);
        }
    }
    connect(quality, &QComboBox::currentIndexChanged, this, rate_changed);
    widgets[qp_name] = quality;

    QLineEdit* custom_field = nullptr;
    if (!group.disable_custom_qp) {
        custom_field = new QLineEdit(q(custom_quality ? value_text(stored_quality) : std::string("30")), quality_frame);
        custom_field->setFixedWidth(100);
        // A decimal point is "." whatever the desktop's language.
        auto* decimals = new QDoubleValidator(custom_field);
        decimals->setLocale(QLocale::c());
        custom_field->setValidator(decimals);
        custom_field->setEnabled(custom_quality);
        connect(custom_field, &QLineEdit::textChanged, this, rebuild);
        widgets["custom_" + qp_name] = custom_field;
    }

    if (!group.disable_bitrate && stored_bitrate) {
        mode = "Bitrate";
        bitrate_radio->setChecked(true);
    } else {
        mode = qp_name;
    }

    if (qp_radio) quality_row->addWidget(qp_radio);
    quality_row->addWidget(quality, 1);
    quality_row->addStretch();
    quality_row->addStretch();
    if (!custom_field) {
        quality_row->addStretch();
    } else {
        quality_row->addWidget(new QLabel("Custom:", quality_frame));
        quality_row->addWidget(custom_field);
    }
    quality_row->addWidget(new QLabel("  ", quality_frame));

    auto* grid = new QGridLayout;
    grid->addWidget(quality_frame, 0, 0);
    if (bitrate_frame) grid->addWidget(bitrate_frame, 1, 0);
    if (!group.add_qp) quality_frame->hide();
    return grid;
}

std::pair<std::string, ordered_json> SettingPanel::get_mode_settings() const {
    if (mode && text::iequals_ascii(*mode, "bitrate")) {
        const QComboBox* bitrate = combo_widget("bitrate");
        if (shows_custom(bitrate)) {
            const std::string typed(text::strip(s(line_widget("custom_bitrate")->text())));
            if (typed.empty()) {
                log().error("No custom bitrate provided, defaulting to 3000k");
                return {"bitrate", "3000k"};
            }
            return {"bitrate", rstrip_chars(text::lower_ascii(typed), "k") + "k"};
        }
        return {"bitrate", first_word(s(bitrate->currentText()))};
    }
    const QComboBox* quality = combo_widget(qp_name);
    if (shows_custom(quality) && widgets.count("custom_" + qp_name)) {
        const std::string typed(text::strip(s(line_widget("custom_" + qp_name)->text())));
        if (typed.empty()) {
            log().error("No value provided for custom QP/CRF value, defaulting to 30");
            return {"qp", 30};
        }
        const auto number = decimal_number(rstrip_chars(typed, "."));
        if (!number) {
            log().error("Custom QP/CRF value is not a number, defaulting to 30");
            return {"qp", 30};
        }
        return {"qp", number_json(*number)};
    }
    const auto whole = whole_number(first_word(s(quality->currentText())));
    if (!whole) throw KorvaneInternalException("No quality value in \"" + s(quality->currentText()) + "\"");
    return {"qp", *whole};
}

void SettingPanel::set_mode(QAbstractButton* button) {
    mode = s(button->text());
    main.build_commands();
}

void SettingPanel::mode_update() {
    if (widgets.count(qp_name) && widgets.count("custom_" + qp_name))
        line_widget("custom_" + qp_name)->setEnabled(shows_custom(combo_widget(qp_name)));
    if (widgets.count("bitrate") && widgets.count("custom_bitrate"))
        line_widget("custom_bitrate")->setEnabled(shows_custom(combo_widget("bitrate")));
    main.build_commands();
}

// ---- setting the controls again -------------------------------------------------------------------

void SettingPanel::new_source() {}

int SettingPanel::device_position(const std::vector<std::string>& items, const ordered_json& value) {
    // Devices are numbered by the tool, so the numbers need not count from 0 in order.
    if (!value.is_number()) return -1;
    const long long wanted = static_cast<long long>(value.get<double>());
    for (std::size_t i = 0; i < items.size(); ++i)
        if (whole_number(items[i].substr(0, items[i].find(':'))) == wanted) return static_cast<int>(i);
    return -1;
}

void SettingPanel::apply_profile_value(const Bound& b, const ordered_json& value) {
    switch (b.binding->control) {
        case Control::Combo: {
            auto* box = static_cast<QComboBox*>(b.widget);
            if (b.binding->write == Write::DeviceNumber) {
                box->setCurrentIndex(device_position(items_of(box), value));
                break;
            }
            box->setCurrentIndex(determine_default(b.binding->widget, value, items_of(box)).value_or(0));
            break;
        }
        case Control::Check:
        case Control::Custom:
            if (!value.is_null()) static_cast<QCheckBox*>(b.widget)->setChecked(records::truthy(value));
            break;
        default: set_line_text(static_cast<QLineEdit*>(b.widget), value, *b.binding);
    }
}

void SettingPanel::apply_record_value(const Bound& b, const ordered_json& value) {
    switch (b.binding->control) {
        case Control::Combo: {
            auto* box = static_cast<QComboBox*>(b.widget);
            const std::string& name = b.binding->widget;
            const auto items = items_of(box);
            if (b.binding->write == Write::DeviceNumber) {
                box->setCurrentIndex(device_position(items, value));
            } else if (name == "pix_fmt") {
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
    for (const auto& b : std::vector<Bound>(bound_)) apply_profile_value(b, profile_value(b.binding->field));
    const AnySettings fresh = default_settings(profile_name);
    if (fresh && fresh->read_field("bitrate")) {
        auto from_profile = [this](std::string_view field) { return profile_value(field); };
        rate_step(from_profile, true);
    }
    ffmpeg_extra_command() = value_text(profile_value("extra"));
    if (ffmpeg_extras_widget) ffmpeg_extras_widget->setText(q(ffmpeg_extra_command()));
}

void SettingPanel::reload() {
    log().debug("Update reload called");
    UpdatingSettings hold(*this);
    const auto video = app.korvane.current_video;
    if (!video) return;
    const AnySettings& record = video->video_settings.video_encoder_settings;
    const SettingType* type = find_setting_type(profile_name);
    if (!record || !type || record->record_name() != type->record_name)
        throw KorvaneInternalException("The queued video's settings are not " +
                                       std::string(type ? type->record_name : std::string_view(profile_name)));
    auto stored = [&record](std::string_view field) {
        auto v = record->read_field(field);
        return v ? *v : ordered_json();
    };
    for (const auto& b : std::vector<Bound>(bound_)) apply_record_value(b, stored(b.binding->field));
    if (mode) rate_step(stored, false);
    ffmpeg_extra_command() = record->extra;
    if (ffmpeg_extras_widget) ffmpeg_extras_widget->setText(q(ffmpeg_extra_command()));
}

void SettingPanel::rate_step(const std::function<ordered_json(std::string_view)>& stored, bool from_profile) {
    const AnySettings fresh = default_settings(profile_name);
    const bool has_bitrate = fresh && fresh->read_field("bitrate");
    const ordered_json bitrate = has_bitrate ? stored("bitrate") : ordered_json();
    if (bitrate.is_string() && !bitrate.get_ref<const std::string&>().empty() && widgets.count("bitrate")) {
        mode = "Bitrate";
        if (bitrate_radio) bitrate_radio->setChecked(true);
        select_stored_bitrate(bitrate.get<std::string>(), from_profile);
    } else if (!quality_row_ || !widgets.count(qp_name)) {
        // A group without its quality row stays in the bitrate mode.
    } else {
        mode = qp_name;
        if (qp_radio) qp_radio->setChecked(true);
        select_stored_quality(stored(qp_name));
    }
    // One or two passes, as the profile or the queued record chose.
    if (passes_combo_ && fresh && fresh->read_field("bitrate_passes")) {
        const ordered_json passes = stored("bitrate_passes");
        if (passes.is_number()) {
            const int at = passes_combo_->findText(q(value_text(passes)));
            if (at >= 0) passes_combo_->setCurrentIndex(at);
        }
    }
}

void SettingPanel::select_stored_bitrate(const std::string& stored, bool from_profile) {
    QComboBox* box = combo_widget("bitrate");
    for (int i = 0; i < box->count(); ++i)
        if (leading_value(s(box->itemText(i))) == stored) {
            box->setCurrentIndex(i);
            return;
        }
    box->setCurrentIndex(custom_index(box));
    line_widget("custom_bitrate")->setText(q(rstrip_chars(stored, from_profile ? "kKmMgGbB" : "k")));
}

void SettingPanel::select_stored_quality(const ordered_json& stored) {
    QComboBox* box = combo_widget(qp_name);
    if (stored.is_null()) {
        if (const auto at = determine_default(qp_name, stored, items_of(box))) box->setCurrentIndex(*at);
        return;
    }
    const std::string wanted = value_text(stored);
    for (int i = 0; i < box->count(); ++i)
        if (leading_value(s(box->itemText(i))) == wanted) {
            box->setCurrentIndex(i);
            return;
        }
    if (!widgets.count("custom_" + qp_name)) return;
    box->setCurrentIndex(custom_index(box));
    line_widget("custom_" + qp_name)->setText(q(wanted));
}

// ---- gathering --------------------------------------------------------------------------------

ordered_json SettingPanel::gathered_value(const Bound& b) const {
    const Write write = b.binding->write;
    switch (b.binding->control) {
        case Control::Combo: {
            const auto* box = static_cast<const QComboBox*>(b.widget);
            const int at = box->currentIndex();
            const std::string item = s(box->currentText());
            switch (write) {
                case Write::TextOrUnset: return at <= 0 ? ordered_json() : ordered_json(item);
                case Write::Position: return at;
                case Write::PositionOrUnset: return at <= 0 ? ordered_json() : ordered_json(at);
                case Write::WholeOrUnset: {
                    if (at <= 0) return {};
                    const auto n = whole_number(item);
                    return n ? ordered_json(*n) : ordered_json();
                }
                case Write::AfterColon: return after_colon(item);
                case Write::AnyOrNumber: {
                    if (at <= 0) return -1;
                    const auto n = whole_number(item);
                    return n ? ordered_json(*n) : ordered_json(-1);
                }
                case Write::DeviceNumber: {
                    if (at < 0) return 0;
                    const auto n = whole_number(item.substr(0, item.find(':')));
                    return n ? *n : 0;
                }
                case Write::SecondItem: return at == 1;
                default: return item;
            }
        }
        case Control::Check:
        case Control::Custom: {
            const bool ticked = static_cast<const QCheckBox*>(b.widget)->isChecked();
            if (write == Write::CheckedAsWhole) return ticked ? 1 : 0;
            return ticked;
        }
        default: {
            const std::string typed = s(static_cast<const QLineEdit*>(b.widget)->text());
            switch (write) {
                case Write::Trimmed: return std::string(text::strip(typed));
                case Write::Whole: return whole_number(typed).value_or(0);
                case Write::WholeOrUnset: {
                    const auto n = whole_number(typed);
                    return n && *n != 0 ? ordered_json(*n) : ordered_json();
                }
                case Write::ColonList: return colon_list(typed);
                default: return typed;
            }
        }
    }
}

namespace {

void assign(EncoderSettings& record, std::string_view field, const ordered_json& value) {
    try {
        if (!record.assign_field(field, value))
            throw KorvaneInternalException(fmt::format("{} has no field {}", record.record_name(), field));
    } catch (const records::ValidationError& e) {
        throw KorvaneInternalException(e.what());
    }
}

}  // namespace

AnySettings SettingPanel::gather() const {
    const SettingType* type = find_setting_type(profile_name);
    if (!type) throw KorvaneInternalException("No settings are kept under " + profile_name);
    AnySettings record = type->make();
    for (const auto& b : bound_)
        if (b.binding->written) assign(*record, b.binding->field, gathered_value(b));
    if (mode) {
        const auto [kind, value] = get_mode_settings();
        const bool has_bitrate = record->read_field("bitrate").has_value();
        if (kind == "bitrate") {
            assign(*record, "bitrate", value);
            if (record->read_field(qp_name)) assign(*record, qp_name, nullptr);
        } else {
            assign(*record, qp_name, value);
            if (has_bitrate) assign(*record, "bitrate", nullptr);
        }
        if (show_passes_ && passes_combo_)
            assign(*record, "bitrate_passes", whole_number(s(passes_combo_->currentText())).value_or(2));
    }
    assign(*record, "extra", ffmpeg_extras());
    finish_record(*record);
    return record;
}

void SettingPanel::update_video_encoder_settings() {
    const auto video = app.korvane.current_video;
    if (!video) return;
    video->video_settings.video_encoder_settings = gather();
}

}  // namespace korvane
