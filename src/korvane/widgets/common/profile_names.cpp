#include "korvane/widgets/common/profile_names.h"

#include <QByteArray>
#include <QComboBox>
#include <QList>
#include <QStandardItemModel>

#include "korvane/models/config.h"

namespace korvane {

namespace {

QByteArray bytes(const std::string& name) { return QByteArray(name.data(), static_cast<qsizetype>(name.size())); }

}  // namespace

void fill_profile_names(QComboBox& box, const Config& config) {
    add_profile_names(box, config.profiles);
    select_profile_name(box, config.selected_profile);
}

void add_profile_names(QComboBox& box, const ProfileMap& profiles) {
    // All in one insertion, as QComboBox would make each item: added one by
    // one, every item is announced to the combo and its list on its own.
    auto* model = qobject_cast<QStandardItemModel*>(box.model());
    if (!model) {
        for (const auto& [name, profile] : profiles) add_profile_name(box, name);
        return;
    }
    QList<QStandardItem*> items;
    items.reserve(static_cast<qsizetype>(profiles.size()));
    for (const auto& [name, profile] : profiles) {
        auto* item = new QStandardItem(QString::fromStdString(name));
        item->setData(bytes(name), Qt::UserRole);
        items.append(item);
    }
    model->invisibleRootItem()->appendRows(items);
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
