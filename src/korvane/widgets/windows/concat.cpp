/*
 * Lets the user order a folder's files, writes them to a list file and opens that file as the main
 * window's source. The save without arguments takes the table's order and passes it to the
 * overload that writes and loads the list; large_folder calls that overload directly, with the
 * names as it received them. The configuration must exist by then, as it supplies the work folder.
 */
#include "korvane/widgets/windows/concat.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <fstream>

#include "korvane/base/language.h"
#include "korvane/models/config.h"
#include "korvane/models/random_source.h"
#include "korvane/probe/vane.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/guarded.h"
#include "korvane/widgets/common/qt_text.h"
#include "korvane/widgets/dialogs.h"
#include "korvane/widgets/main/main_widget.h"

namespace korvane {

ConcatWindow::ConcatWindow(KorvaneApp& app, Main& main, QWidget* owner) : FolderWindow(app, main, owner) {
    setWindowTitle(q(t("Concatenation Builder")));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    auto* open = new QPushButton(q(t("Open Folder")), this);
    auto* load = new QPushButton(q(t("Load")), this);
    top->addWidget(open);
    top->addStretch();
    top->addWidget(base_folder_label);
    top->addStretch();
    top->addWidget(load);
    layout->addLayout(top);
    table = new ConcatTable();
    scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setMinimumSize(500, 500);
    // The scroll area takes ownership of the table, which is why it is created without a parent.
    scroll->setWidget(table);
    layout->addWidget(scroll);
    layout->addWidget(new QLabel(q(t("Drag and Drop to reorder - All items need to be same dimensions")), this));
    connect(open, &QPushButton::clicked, this, [this] { guarded("select_folder", [this] { select_folder(); }); });
    connect(load, &QPushButton::clicked, this, [this] { guarded("save", [this] { save(); }); });
}

bool ConcatWindow::large_folder(const std::vector<std::string>& files) {
    // Exactly 100 files still return false; from 101 on the list is written and loaded at once,
    // without the user ordering it.
    if (files.size() <= 100) return false;
    error_message(t("There are more than 100 files, skipping pre-processing."));
    save(files);
    return true;
}

void ConcatWindow::save() { save(table->get_items()); }

void ConcatWindow::save(const std::vector<std::string>& names) {
    const Config& config = *app.korvane.config;
    // The random part gives each save a file of its own, so an earlier list that may still be in
    // use is not overwritten.
    last_list = config.work_path / ("concat_" + random_hex(system_random(), 8) + ".txt");
    {
        std::ofstream out(last_list, std::ios::binary | std::ios::trunc);
        out << concat_list_text(folder_name, names, platform);
        // Thrown before the main window is touched, so after a failed write it keeps its present
        // source. The enclosing block closes the file before it is loaded below.
        if (!out) throw std::runtime_error("Could not write " + last_list.string());
    }
    main.input_video = last_list;
    main.source_video_path_widget->setText(q(last_list.string()));
    main.update_video_info();
    table->clear_items();
    main.widgets.end_time->setText("0");
    main.widgets.start_time->setText("0");
    hide();
    main.page_update(true);
    // Done after loading, on the video that is current by then, if there is one. The flag and the
    // check box are cleared together so that they agree.
    if (auto video = app.korvane.current_video) {
        video->interlaced = false;
        main.widgets.deinterlace->setChecked(false);
    }
}

}  // namespace korvane
