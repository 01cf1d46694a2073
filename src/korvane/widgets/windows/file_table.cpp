/*
 * Scans a chosen folder, probes its files one by one and lists those with a picture stream in a
 * table whose rows can be dragged or removed. select_folder drives the scan: it gathers names,
 * runs one probe task per file and fills the table from the collected rows. The model's rows are
 * the only record of the list and its order; get_items reads them back. Remove buttons are widgets
 * laid over column 3 and know their file by name, so they are rebuilt after rows move or go. A
 * derived window must create the table before select_folder can run.
 */
#include "korvane/widgets/windows/file_table.h"

#include <QHeaderView>
#include <QLabel>

#include <algorithm>

#include <fmt/format.h>

#include "korvane/base/language.h"
#include "korvane/models/config.h"
#include "korvane/probe/vane.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/qt_text.h"
#include "korvane/widgets/dialog_service.h"
#include "korvane/widgets/dialogs.h"
#include "korvane/widgets/main/main_widget.h"
#include "korvane/widgets/progress_bar.h"
#include "tarvik/log.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

// The editable and drop-enabled flags are left out, so the text cannot be typed over and a cell
// takes no drop of its own.
QStandardItem* cell(const std::string& text) {
    auto* item = new QStandardItem(q(text));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
    return item;
}

}  // namespace

bool MyModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int, const QModelIndex& parent) {
    // Onto a cell means before its row; never into it.
    if (parent.isValid()) row = parent.row();
    // The invalid parent index stands for the top level; passing the cell on would make the
    // dropped row its child. A drop on a cell in row 2 thus inserts at row 2, column 0.
    return QStandardItemModel::dropMimeData(data, action, row, 0, QModelIndex());
}

CloseButton::CloseButton(FileTable& table, std::string file_name)
    : QPushButton("X"), table(table), file_name(std::move(file_name)) {
    connect(this, &QPushButton::clicked, this, [this] {
        // Later: removing the row destroys this button.
        const std::string name = this->file_name;
        // Name and table are captured as copies because the button may be gone when the queued
        // call runs. With the table as the call's context, Qt drops the call if the table is
        // destroyed first.
        FileTable* owner = &this->table;
        QMetaObject::invokeMethod(owner, [owner, name] { owner->remove_item(name); }, Qt::QueuedConnection);
    });
}

FileTable::FileTable(QWidget* parent, QStringList headers, bool sortable)
    : QTableView(parent), headers_(std::move(headers)) {
    model = new MyModel(0, 4, this);
    model->setHorizontalHeaderLabels(headers_);
    setModel(model);
    verticalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(false);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDragDropOverwriteMode(false);
    setSortingEnabled(sortable);
    // A move is an insert and a removal; the buttons follow once both are done.
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
        QMetaObject::invokeMethod(this, [this] { set_buttons(); }, Qt::QueuedConnection);
    });
    // Sorting reorders rows without removing any, so it reports layoutChanged instead and the
    // buttons are rebuilt from here.
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { set_buttons(); });
}

// QStandardItemModel::clear also drops the columns and header labels, so both are put back. The
// buttons vector holds plain pointers and does not own the widgets.
void FileTable::clear_items() {
    model->clear();
    model->setColumnCount(4);
    model->setHorizontalHeaderLabels(headers_);
    buttons.clear();
}

// Each inner vector needs at least three entries: name, resolution, codec. A shorter one makes
// at() throw after the old rows are already gone.
void FileTable::update_items(const std::vector<std::vector<std::string>>& items) {
    clear_items();
    for (const auto& item : items) add_item(item.at(0), item.at(1), item.at(2));
}

void FileTable::add_item(const std::string& name, const std::string& resolution, const std::string& codec) {
    model->appendRow({cell(name), cell(resolution), cell(codec), cell("X")});
    auto* button = new CloseButton(*this, name);
    buttons.push_back(button);
    // appendRow has put the new row last, so rowCount() - 1 is its index. The view takes ownership
    // of the button.
    setIndexWidget(model->index(model->rowCount() - 1, 3), button);
}

// Names come in the model's present order, so dragging or sorting changes what the caller
// receives.
std::vector<std::string> FileTable::get_items() const {
    std::vector<std::string> names;
    for (int row = 0; row < model->rowCount(); ++row) names.push_back(model->index(row, 0).data().toString().toStdString());
    return names;
}

// Removes the first row with this name and does nothing if there is none. The removal signal then
// has the buttons rebuilt.
void FileTable::remove_item(const std::string& name) {
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 0).data().toString().toStdString() != name) continue;
        model->removeRow(row);
        break;
    }
}

void FileTable::set_buttons() {
    buttons.clear();
    for (int row = 0; row < model->rowCount(); ++row) {
        auto* button = new CloseButton(*this, model->index(row, 0).data().toString().toStdString());
        buttons.push_back(button);
        setIndexWidget(model->index(row, 3), button);  // the old one goes
    }
}

ConcatTable::ConcatTable(QWidget* parent) : FileTable(parent, {"Filename", "Resolution", "Codec", "Remove"}, false) {
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

MultipleFilesTable::MultipleFilesTable(QWidget* parent) : FileTable(parent, {"Filename", "Resolution", "Codec", ""}, true) {
    const int widths[] = {430, 140, 80, 40};
    for (int i = 0; i < 4; ++i) setColumnWidth(i, widths[i]);
}

// Clearing the model loses the columns along with their widths, so the widths set in the
// constructor do not survive a refill.
void MultipleFilesTable::fit_columns() {
    const int widths[] = {420, 140, 80, 40};
    for (int i = 0; i < 4; ++i) setColumnWidth(i, widths[i]);
}

// With 23 names, the first 20 are listed and the tail reads "+ 3 more..."; with exactly 20 there
// is no tail.
std::string skipped_message(const std::string& text, const std::vector<std::string>& skipped) {
    std::string out = text + ":\n";
    for (std::size_t i = 0; i < skipped.size() && i < 20; ++i) out += (i ? "\n" : "") + skipped[i];
    if (skipped.size() > 20) out += fmt::format("\n\n+ {} {}...", skipped.size() - 20, t("more"));
    return out;
}

// Leaves table and scroll null and the label outside any layout; the derived constructor has to
// create and place them.
FolderWindow::FolderWindow(KorvaneApp& app, Main& main, QWidget* owner)
    : QWidget(owner, Qt::Window), app(app), main(main) {
    setStyleSheet("font-size: 14px");
    const char* home = std::getenv("HOME");
    folder_name = home ? home : "";
    base_folder_label = new QLabel(this);
    set_folder(folder_name);
}

void FolderWindow::set_folder(const std::string& folder) {
    folder_name = folder;
    base_folder_label->setText(q(t("Base Folder") + ": " + folder_name));
}

void FolderWindow::select_folder() {
    if (table->model->rowCount() > 0) {
        const auto answer =
            yes_no_message(t("There are already items in this list") + ",<br>" +
                               t("if you open a new directory, they will all be removed.") + "<br><br>" +
                               t("Continue") + "?",
                           "Confirm Change Folder");
        // Only an explicit yes goes on: both a no and an empty answer keep the present list.
        if (answer != std::optional<bool>(true)) return;
    }
    FileRequest request;
    request.kind = FileRequest::Kind::ChooseFolder;
    request.parent = this;
    request.dir = folder_name;
    const auto chosen = dialog_service().choose_paths(request);
    if (chosen.empty() || chosen.front().empty()) return;
    set_folder(chosen.front().string());

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(chosen.front())) names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order. This compares bytes, so "B.mkv" sorts before
    // "a.mkv".
    std::sort(names.begin(), names.end());
    const auto bad = bad_files();
    std::vector<std::string> files;
    for (const auto& name : names) {
        std::error_code ec;
        // The error_code overload makes an entry that cannot be examined count as no regular file
        // instead of throwing. Subfolders are left out too.
        if (fs::is_regular_file(chosen.front() / name, ec) && !bad.contains(name)) files.push_back(name);
    }
    if (large_folder(files)) return;

    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> skipped;
    std::vector<Task> tasks;
    const fs::path folder = chosen.front();
    const fs::path ffprobe = app.korvane.config->ffprobe.value_or(fs::path("ffprobe"));
    for (const auto& name : files) {
        // Rows and skipped are captured by reference and must outlive the tasks; the other values
        // are copied because the loop moves on.
        tasks.push_back({"Evaluating " + name, [&rows, &skipped, folder, ffprobe, name](TaskCall&) {
                             std::optional<ordered_json> video;
                             try {
                                 const Tessel result = probe(ffprobe, folder / name, std::chrono::seconds(60));
                                 // There is no break, so the last stream accepted by makes_video
                                 // supplies the listed size and codec. A probe error leaves video
                                 // empty, and the file is skipped like one without pictures.
                                 if (auto it = result.json().find("streams");
                                     it != result.json().end() && it->is_array())
                                     for (const auto& stream : *it)
                                         if (makes_video(stream)) video = stream;
                             } catch (const VaneError&) {
                             }
                             if (!video) {
                                 tarvik::logging::get_logger("korvane").warning(
                                     "Skipping " + name + " as it is not a video/image file");
                                 skipped.push_back(name);
                                 return;
                             }
                             rows.push_back({name,
                                             fmt::format("{}x{}", video->value("width", 0), video->value("height", 0)),
                                             video->value("codec_name", std::string())});
                         }});
    }
    // The rows are read straight after this, so the code relies on the tasks having finished once
    // the bar is constructed.
    ProgressBar bar(app, std::move(tasks), false, true, true, false);
    table->update_items(rows);
    if (auto* multiple = dynamic_cast<MultipleFilesTable*>(table)) multiple->fit_columns();
    if (!skipped.empty()) error_message(skipped_message(t(skipped_text()), skipped));
}

}  // namespace korvane
