/*
 * Builds a window that lists a folder's videos, lets the user pick one profile for them and passes
 * their paths to the main window. Scanning and filling the table come from FolderWindow; this
 * class supplies the layout, the profile box and what happens on Add to Queue. The profile is not
 * sent with the paths: change_profile sets it in the main window beforehand, at construction and
 * on each new choice.
 */
#include "korvane/widgets/windows/multiple_files.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "korvane/base/language.h"
#include "korvane/models/config.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/elided.h"
#include "korvane/widgets/common/guarded.h"
#include "korvane/widgets/common/profile_names.h"
#include "korvane/widgets/common/qt_text.h"
#include "korvane/widgets/main/main_widget.h"

namespace korvane {

MultipleFilesWindow::MultipleFilesWindow(KorvaneApp& app, Main& main, QWidget* owner)
    : FolderWindow(app, main, owner) {
    setWindowTitle(q(t("Multiple Files")));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    auto* open = new QPushButton(q(t("Open Folder")), this);
    auto* queue = new QPushButton(q(t("Add to Queue")), this);
    top->addWidget(open);
    top->addStretch();
    top->addWidget(base_folder_label);
    top->addStretch();
    top->addWidget(queue);
    layout->addLayout(top);

    auto* profile_row = new QHBoxLayout();
    profile_row->addWidget(new QLabel(q(t("This profile will be applied to all the selected items:")), this));
    // Profile names are the user's own: a long one is cut short, whole in the tooltip.
    profile_box = new ElidedCombo(300, this);
    // The configuration must be loaded before this window is built, as it is dereferenced
    // unchecked.
    const Config& config = *app.korvane.config;
    fill_profile_names(*profile_box, config);
    profile_box->setFixedSize(300, 40);
    profile_box->setStyleSheet("text-align: center;");
    profile_box->view()->setMinimumWidth(profile_box->minimumSizeHint().width() + 50);
    profile_row->addWidget(profile_box);
    profile_row->addStretch();
    layout->addLayout(profile_row);

    // Created without a parent; the scroll area takes ownership in setWidget. select_folder and
    // save both use this pointer, so it is set before their buttons are connected.
    table = new MultipleFilesTable();
    scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setMinimumSize(700, 500);
    scroll->setWidget(table);
    layout->addWidget(scroll);
    layout->addWidget(new QLabel(q(t("Drag and Drop to reorder")), this));

    connect(open, &QPushButton::clicked, this, [this] { guarded("select_folder", [this] { select_folder(); }); });
    connect(queue, &QPushButton::clicked, this, [this] { guarded("save", [this] { save(); }); });
    // Connected after the names were filled in, so filling does not trigger it; the call below
    // applies the initial choice once.
    connect(profile_box, &QComboBox::currentIndexChanged, this,
            [this] { guarded("change_profile", [this] { change_profile(); }); });
    change_profile();
}

void MultipleFilesWindow::save() {
    hide();
    std::vector<std::filesystem::path> paths;
    // Table cells hold bare names: "a.mkv" with the folder "/videos" becomes "/videos/a.mkv".
    for (const auto& name : table->get_items()) paths.push_back(std::filesystem::path(folder_name) / name);
    main.open_many(paths);
    table->clear_items();
}

void MultipleFilesWindow::change_profile() {
    QComboBox* main_box = main.widgets.profile_box;
    if (!main_box) return;
    const std::string chosen = current_profile_name(*profile_box);
    // Selecting the name already shown would not change the main box, so nothing would react; the
    // profile is then set directly. Otherwise the box is switched and its own change handling is
    // relied on.
    if (current_profile_name(*main_box) == chosen) main.set_profile();
    else select_profile_name(*main_box, chosen);
}

}  // namespace korvane
