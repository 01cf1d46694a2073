#pragma once
// The read-only window listing a profile: its own fields, each encoder's
// settings it holds, and its advanced options, side by side.

#include <QWidget>

#include <string>
#include <string_view>
#include <vector>

#include "korvane/models/profile.h"

class QLabel;

namespace korvane {

// A field name as a label: underscores as blanks, each word capitalised.
std::string field_label(std::string_view name);
// A stored value as the window shows it: texts as they stand, none as
// "None", flags as "True" / "False", anything else as JSON.
std::string value_text(const ordered_json& value);

class ProfileDetails : public QWidget {
    Q_OBJECT
public:
    // `owner`: the window it belongs to (its Qt parent; it stays a window of its own).
    ProfileDetails(const std::string& profile_name, const Profile& profile, QWidget* owner = nullptr);

    // The columns' headers, left to right: the title, one "Encoder Settings"
    // per encoder settings record, "Advanced Options".
    std::vector<QLabel*> headers;
    // (label, value) of every line of each column, in the same order.
    std::vector<std::vector<std::pair<QLabel*, QLabel*>>> lines;
};

}  // namespace korvane
