#include "korvane/widgets/common/profile_names.h"

#include <QByteArray>
#include <QComboBox>

#include "korvane/models/config.h"

namespace korvane {

namespace {

QByteArray bytes(const std::string& name) { return QByteArray(name.data(), static_cast<qsizetype>(name.size())); }

}  // namespace

void fill_profile_names(QComboBox& box, const Config& config) {
    for (const auto& [name, profile] : config.profiles) add_profile_name(box, name);
    select_profile_name(box, config.selected_profile);
}

void add_profile_name(QComboBox& box, const std::string& name) {
    // Bytes that are not UTF-8 show as U+FFFD; the data keeps them.
    box.addItem(QString::fromStdString(name), bytes(name));
}

// An item added by its text alone stands for the text's UTF-8.
std::string name_at(const QComboBox& box, int at) {
    const QVariant data = box.itemData(at);
    if (data.isValid()) return data.toByteArray().toStdString();
    return box.itemText(at).toStdString();
}

std::string current_profile_name(const QComboBox& box) {
    const int at = box.currentIndex();
    return at < 0 ? std::string() : name_at(box, at);
}

bool select_profile_name(QComboBox& box, const std::string& name) {
    for (int at = 0; at < box.count(); ++at)
        if (name_at(box, at) == name) {
            box.setCurrentIndex(at);
            return true;
        }
    return false;
}

}  // namespace korvane
