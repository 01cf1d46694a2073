// A panel's rate group: the bitrate and quality rows, their choice, and
// setting them again from a profile or a queued video's record.

#include "korvane/encoders/common/settings_panel.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <cmath>

#include "korvane/base/language.h"
#include "korvane/encoders/common/settings_panel_detail.h"
#include "korvane/models/exceptions.h"
#include "korvane/models/profile.h"
#include "korvane/widgets/common/combo.h"
#include "korvane/widgets/common/guarded.h"
#include "korvane/widgets/common/least_width.h"
#include "korvane/widgets/common/style_texts.h"
#include "korvane/widgets/main/main_page.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

namespace text = tarvik::text;
using namespace panel_detail;

namespace {

// Turns a whole value into a JSON integer, so 22.0 is stored as 22 while 22.5 stays a fraction.
// The bound of 1e15 keeps the cast within long long and within the range where a double still
// holds each integer exactly.
ordered_json number_json(double value) {
    if (std::floor(value) == value && std::fabs(value) < 1e15) return static_cast<long long>(value);
    return value;
}

// Takes the value off a list item and leaves the hint: "24 - recommended" gives "24". An item
// without a blank is returned whole.
std::string first_word(std::string_view item) {
    const auto blank = item.find(' ');
    return std::string(blank == std::string_view::npos ? item : item.substr(0, blank));
}

// Finds the "Custom" item in any letter case. Without one it falls back to the last item, and for
// an empty box the result is -1, which Qt takes as no selection.
int custom_index(const QComboBox* box) {
    for (int i = 0; i < box->count(); ++i)
        if (text::iequals_ascii(s(box->itemText(i)), "custom")) return i;
    return box->count() - 1;
}

// Compares the whole item text, so an item such as "Custom value" would not count as the custom
// choice.
bool shows_custom(const QComboBox* box) { return text::iequals_ascii(s(box->currentText()), "custom"); }

// Removes characters from the end for as long as they belong to the set, so "3000kk" with "k"
// gives "3000". The result can be empty.
std::string rstrip_chars(std::string value, std::string_view chars) {
    while (!value.empty() && chars.find(value.back()) != std::string_view::npos) value.pop_back();
    return value;
}

}  // namespace

// Builds the quality frame and, unless the group disables it, the bitrate frame, then chooses the
// starting mode from the profile. The controls are entered in `widgets` by name, and that is how
// get_mode_settings(), mode_update() and rate_step() find them later. The returned grid has no
// parent, so the caller has to put it into a layout.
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
    // The two radio buttons sit in different frames, and Qt's own exclusion works only among
    // buttons with the same parent. This group is what makes one switch the other off.
    mode_group = new QButtonGroup(this);
    mode_group->setExclusive(true);
    // buttonClicked comes from a click and not from setChecked(), so code that checks a radio
    // button itself also has to assign `mode`.
    connect(mode_group, &QButtonGroup::buttonClicked, this,
            [this](QAbstractButton* button) { guarded("set_mode", [&] { set_mode(button); }); });

    const std::string upper = text::upper_ascii(qp_name);
    const std::string hint = upper + " " + t("is extremely source dependant") + ",\n" + t("the resolution-to-") +
                             upper + " " + t("are mere suggestions!");
    // A new list choice can switch a custom field on or off, so it goes through mode_update().
    // Typing in a custom field changes only the value, so `rebuild` goes straight to the commands.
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
        // Made even when the group does not show passes, so that "bitrate_passes" can be found
        // wherever there is a bitrate row. In that case it belongs to the panel and is hidden
        // further down.
        passes_combo_ = new Combo(group.show_bitrate_passes ? static_cast<QWidget*>(bitrate_frame) : this);
        passes_combo_->addItems({"1", "2"});
        // Index 1 is the item "2", so two passes are the default.
        passes_combo_->setCurrentIndex(1);
        // A one-pass bitrate choice of the profile stays one pass.
        if (show_passes_ && profile_value("bitrate_passes") == 1) passes_combo_->setCurrentIndex(0);
        // Connected after the starting index is set; otherwise that first choice would run
        // mode_update() while the group is only half built. The other controls of the group are
        // connected late for the same reason.
        connect(passes_combo_, &QComboBox::currentIndexChanged, this, rate_changed);
        widgets["bitrate"] = bitrate;
        widgets["bitrate_passes"] = passes_combo_;

        const ordered_json stored = profile_value("bitrate");
        // A non-empty string is the only stored value that counts as a bitrate choice. It decides
        // at the end whether the group opens in bitrate mode.
        stored_bitrate = stored.is_string() && !stored.get_ref<const std::string&>().empty();
        bool custom = false;
        try {
            bitrate->setCurrentIndex(determine_default("bitrate", stored, group.bitrates, true).value_or(0));
        } catch (const KorvaneInternalException&) {
            // The stored bitrate is not in the list, so "Custom" is chosen and the value itself
            // goes into the field below.
            bitrate->setCurrentIndex(custom_index(bitrate));
            custom = true;
        }
        connect(bitrate, &QComboBox::currentIndexChanged, this, rate_changed);

        auto* custom_bitrate = new QLineEdit(q(custom ? control_text(stored) : std::string("3000")), bitrate_frame);
        custom_bitrate->setValidator(only_int);
        custom_bitrate->setFixedWidth(100);
        // The field can be edited only while "Custom" is chosen; mode_update() keeps this true
        // after each later change.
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

        // The quality radio button is made only where there is a bitrate to choose against.
        // Without one there is nothing to switch, and the code below tests the pointer before
        // using it.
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
        // A stored value outside the list becomes a custom one if the group has a custom field;
        // otherwise the first item is chosen.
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
        custom_field = new QLineEdit(q(custom_quality ? control_text(stored_quality) : std::string("30")), quality_frame);
        custom_field->setFixedWidth(100);
        // A decimal point is "." whatever the desktop's language.
        auto* decimals = new QDoubleValidator(custom_field);
        decimals->setLocale(QLocale::c());
        custom_field->setValidator(decimals);
        custom_field->setEnabled(custom_quality);
        connect(custom_field, &QLineEdit::textChanged, this, rebuild);
        widgets["custom_" + qp_name] = custom_field;
    }

    // A stored bitrate takes precedence over a stored quality. The radio button is checked here as
    // well, because assigning `mode` does not change what is shown.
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
    // The quality combo exists even when its row is not wanted; only the frame is hidden, so
    // lookups by qp_name still find a widget.
    if (!group.add_qp) quality_frame->hide();
    return grid;
}

// Returns the key and value of the current choice. A bitrate is text with its unit, so "1800k
// (1280x720p @ 60fps)" gives "1800k". A quality is a number under the key "qp", whatever qp_name
// is, so "24 - recommended" gives 24. An empty custom field is logged and replaced by 3000k or 30.
std::pair<std::string, ordered_json> SettingPanel::get_mode_settings() const {
    if (mode && text::iequals_ascii(*mode, "bitrate")) {
        const QComboBox* bitrate = combo_widget("bitrate");
        if (shows_custom(bitrate)) {
            const std::string typed(text::strip(s(line_widget("custom_bitrate")->text())));
            if (typed.empty()) {
                log().error("No custom bitrate provided, defaulting to 3000k");
                return {"bitrate", "3000k"};
            }
            // Leaves exactly one lower-case "k" at the end: "3500", "3500k" and "3500K" all give
            // "3500k".
            return {"bitrate", rstrip_chars(text::lower_ascii(typed), "k") + "k"};
        }
        return {"bitrate", first_word(s(bitrate->currentText()))};
    }
    const QComboBox* quality = combo_widget(qp_name);
    // A group may have no custom field, so the widget is looked for before it is read.
    if (shows_custom(quality) && widgets.count("custom_" + qp_name)) {
        const std::string typed(text::strip(s(line_widget("custom_" + qp_name)->text())));
        if (typed.empty()) {
            log().error("No value provided for custom QP/CRF value, defaulting to 30");
            return {"qp", 30};
        }
        // Points at the end are dropped first, so a half-typed "22." reads as 22. A lone "."
        // becomes empty, is not a number and gives 30.
        const auto number = decimal_number(rstrip_chars(typed, "."));
        if (!number) {
            log().error("Custom QP/CRF value is not a number, defaulting to 30");
            return {"qp", 30};
        }
        return {"qp", number_json(*number)};
    }
    const auto whole = whole_number(first_word(s(quality->currentText())));
    // Reached when the item does not start with a whole number, as with "Custom" in a group that
    // has no custom field.
    if (!whole) throw KorvaneInternalException("No quality value in \"" + s(quality->currentText()) + "\"");
    return {"qp", *whole};
}

// Stores the button's own text, so the quality mode may read "CRF" here and "crf" when set from a
// profile. get_mode_settings() only compares it with "bitrate", ignoring case, so both work.
void SettingPanel::set_mode(QAbstractButton* button) {
    mode = s(button->text());
    main.build_commands();
}

// Brings the custom fields in line with their combos and then rebuilds the commands. Each pair is
// checked first, since a group can lack the bitrate row or the custom quality field.
void SettingPanel::mode_update() {
    if (widgets.count(qp_name) && widgets.count("custom_" + qp_name))
        line_widget("custom_" + qp_name)->setEnabled(shows_custom(combo_widget(qp_name)));
    if (widgets.count("bitrate") && widgets.count("custom_bitrate"))
        line_widget("custom_bitrate")->setEnabled(shows_custom(combo_widget("bitrate")));
    main.build_commands();
}

// Sets the group again from stored values, which `stored` looks up by field name. A non-empty
// bitrate wins; otherwise the quality is restored.
void SettingPanel::rate_step(const std::function<ordered_json(std::string_view)>& stored, bool from_profile) {
    const AnySettings fresh = default_settings(profile_name);
    // The encoder's default record shows whether it has a bitrate field at all, so `stored` is not
    // asked for one that does not exist.
    const bool has_bitrate = fresh && fresh->read_field("bitrate");
    const ordered_json bitrate = has_bitrate ? stored("bitrate") : ordered_json();
    if (bitrate.is_string() && !bitrate.get_ref<const std::string&>().empty() && widgets.count("bitrate")) {
        // The mode is set before the selection, because changing a combo rebuilds the commands at
        // once and they must not be built from the old mode.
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
        // Anything but a number leaves the combo as it is, and so does a count that is not among
        // its items, for which findText() returns -1.
        if (passes.is_number()) {
            const int at = passes_combo_->findText(q(control_text(passes)));
            if (at >= 0) passes_combo_->setCurrentIndex(at);
        }
    }
}

// Chooses the list item with the stored value, or "Custom" with the value in its field. The first
// match wins, so where two items carry the same value the earlier one is shown.
void SettingPanel::select_stored_bitrate(const std::string& stored, bool from_profile) {
    QComboBox* box = combo_widget("bitrate");
    for (int i = 0; i < box->count(); ++i)
        if (leading_value(s(box->itemText(i))) == stored) {
            box->setCurrentIndex(i);
            return;
        }
    box->setCurrentIndex(custom_index(box));
    // The field holds the number without its unit, because get_mode_settings() adds the "k" again:
    // "3500k" is shown as "3500" and read back as "3500k".
    line_widget("custom_bitrate")->setText(q(rstrip_chars(stored, from_profile ? "kKmMgGbB" : "k")));
}

void SettingPanel::select_stored_quality(const ordered_json& stored) {
    QComboBox* box = combo_widget(qp_name);
    // With no stored value the panel's default is looked up among the combo's present items; if
    // there is none, the selection stays.
    if (stored.is_null()) {
        if (const auto at = determine_default(qp_name, stored, items_of(box))) box->setCurrentIndex(*at);
        return;
    }
    // Compared as text, so a stored number 24 matches the item "24 - recommended".
    const std::string wanted = control_text(stored);
    for (int i = 0; i < box->count(); ++i)
        if (leading_value(s(box->itemText(i))) == wanted) {
            box->setCurrentIndex(i);
            return;
        }
    // Without a custom field an unlisted value cannot be shown, and the current selection is kept.
    if (!widgets.count("custom_" + qp_name)) return;
    box->setCurrentIndex(custom_index(box));
    line_widget("custom_" + qp_name)->setText(q(wanted));
}

}  // namespace korvane
