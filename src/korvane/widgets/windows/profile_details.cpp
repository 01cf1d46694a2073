/*
 * Lays out a stored profile as side-by-side columns of labels and values: general fields, one
 * column per encoder the profile has settings for, and advanced options. Each part is dumped to
 * JSON and its entries become text pairs, so a newly stored field shows up unless a filter drops
 * it. A shared lambda turns the pairs into labels and records them in headers and lines.
 */
#include "korvane/widgets/windows/profile_details.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cctype>

#include "korvane/base/language.h"
#include "korvane/encoders/setting_types.h"
#include "korvane/widgets/common/least_width.h"
#include "korvane/widgets/common/qt_text.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

namespace {

bool is_encoder_key(std::string_view name) { return find_setting_type(name) != nullptr; }

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedWidth(1);
    line->setStyleSheet("background-color: #999999;");
    return line;
}

}  // namespace

// Turns "max_rate" into "Max Rate". Only the first character of a word is touched, so capitals
// further in survive and "2pass_mode" becomes "2pass Mode".
std::string field_label(std::string_view name) {
    std::string out(name);
    bool word_start = true;
    for (char& c : out) {
        if (c == '_') c = ' ';
        // std::toupper is undefined for negative values, which a plain char can hold for non-ASCII
        // bytes.
        const auto u = static_cast<unsigned char>(c);
        if (c == ' ') word_start = true;
        else if (word_start) {
            c = static_cast<char>(std::toupper(u));
            word_start = false;
        }
    }
    return out;
}

std::string value_text(const ordered_json& value) {
    // Returned directly because dump() would put quotes around it. Numbers, arrays and objects
    // fall through to their JSON form, such as [1,2].
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return "None";
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    return value.dump();
}

ProfileDetails::ProfileDetails(const std::string& profile_name, const Profile& profile, QWidget* owner)
    : QWidget(owner, Qt::Window) {
    auto* row = new QHBoxLayout(this);

    // A column: its header, then one line per (label, value).
    auto column = [&](const std::string& header, const std::vector<std::pair<std::string, std::string>>& items) {
        auto* box = new QVBoxLayout;
        auto* title = new QLabel(q(header), this);
        title->setStyleSheet("font-weight: bold;");
        box->addWidget(title);
        auto* grid = new QGridLayout;
        std::vector<std::pair<QLabel*, QLabel*>> shown;
        int r = 0;
        for (const auto& [label, value] : items) {
            auto* name = new QLabel(q(label), this);
            auto* text = new QLabel(q(value), this);
            text->setMaximumWidth(150);
            grid->addWidget(name, r, 0);
            grid->addWidget(text, r, 1);
            shown.emplace_back(name, text);
            ++r;
        }
        box->addLayout(grid);
        // Takes up the spare height, so a short column keeps its lines at the top beside a longer
        // one.
        box->addStretch(1);
        row->addLayout(box);
        // Both lists grow together: headers[i] is the title of the column whose labels are in
        // lines[i].
        headers.push_back(title);
        lines.push_back(std::move(shown));
    };

    // Kept in a variable because items() only refers to the JSON; looping over a temporary's items
    // could leave that reference dangling.
    const ordered_json stored = records::dump(profile);
    std::vector<std::pair<std::string, std::string>> own;
    for (const auto& [name, value] : stored.items()) {
        // Advanced options and encoder settings get columns of their own below. Keys starting with
        // "audio", in any letter case, and the profile version are not shown at all.
        if (name == "advanced_options" || name == "profile_version" || is_encoder_key(name) ||
            tarvik::text::lower_ascii(name).starts_with("audio"))
            continue;
        own.emplace_back(t(field_label(name)), value_text(value));
    }
    column(t("Profile_window") + ": " + profile_name, own);
    row->addWidget(divider(this));

    for (const SettingType* type : setting_types) {
        const EncoderSettings* settings = profile.settings(type->key);
        // An encoder without settings in this profile gets no column; the others follow the order
        // of setting_types.
        if (!settings) continue;
        std::vector<std::pair<std::string, std::string>> fields;
        const ordered_json dumped = settings->dump();
        for (const auto& [name, value] : dumped.items()) fields.emplace_back(field_label(name), value_text(value));
        column(t("Encoder Settings"), fields);
    }
    row->addWidget(divider(this));

    std::vector<std::pair<std::string, std::string>> advanced;
    const ordered_json advanced_stored = records::dump(profile.advanced_options);
    // These names are shown as stored, without field_label, and keys ending in "_index" are left
    // out.
    for (const auto& [name, value] : advanced_stored.items())
        if (!std::string_view(name).ends_with("_index")) advanced.emplace_back(name, value_text(value));
    column(t("Advanced Options"), advanced);

    keep_least_size(*this, {780, 0});
}

}  // namespace korvane
