#pragma once
// What the concatenation builder and the multiple-files window share: the
// drag-reorderable table of a folder's videos (file name, resolution, codec
// and a remove button per row) and the window around it that scans a folder,
// probes every file and lists the ones that hold a picture stream.

#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTableView>
#include <QWidget>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QLabel;

namespace korvane {

class KorvaneApp;
class Main;

// Drops always land in column 0, so a dragged row moves whole and no cell
// shifts into another column.
class MyModel : public QStandardItemModel {
    Q_OBJECT
public:
    using QStandardItemModel::QStandardItemModel;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
};

class FileTable;

// "X": removes its row.
class CloseButton : public QPushButton {
    Q_OBJECT
public:
    CloseButton(FileTable& table, std::string file_name);

    FileTable& table;
    std::string file_name;
};

class FileTable : public QTableView {
    Q_OBJECT
public:
    FileTable(QWidget* parent, QStringList headers, bool sortable);

    void update_items(const std::vector<std::vector<std::string>>& items);
    void add_item(const std::string& name, const std::string& resolution, const std::string& codec);
    std::vector<std::string> get_items() const;
    void remove_item(const std::string& name);
    void clear_items();
    // Every row gets a fresh remove button for the file it now holds.
    void set_buttons();

    MyModel* model = nullptr;
    std::vector<CloseButton*> buttons;

private:
    QStringList headers_;
};

class ConcatTable : public FileTable {
    Q_OBJECT
public:
    explicit ConcatTable(QWidget* parent = nullptr);
};

class MultipleFilesTable : public FileTable {
    Q_OBJECT
public:
    explicit MultipleFilesTable(QWidget* parent = nullptr);
    // 420, 140, 80 and 40 px after each filling.
    void fit_columns();
};

// The scan's message of skipped files: the text, ":", a line break, at most
// 20 names one per line and "+ N more..." for the others.
std::string skipped_message(const std::string& text, const std::vector<std::string>& skipped);

// The window both share: folder choice, scan and probe check.
class FolderWindow : public QWidget {
    Q_OBJECT
public:
    KorvaneApp& app;
    Main& main;
    std::string folder_name;
    QLabel* base_folder_label = nullptr;
    QScrollArea* scroll = nullptr;
    FileTable* table = nullptr;

    // Asks for a folder, probes its files and lists those with a picture stream
    // (a cover alone is none).
    void select_folder();
    // What the window's button does.
    virtual void save() = 0;

protected:
    // `owner`: the window it belongs to (its Qt parent; it stays a window of its own).
    FolderWindow(KorvaneApp& app, Main& main, QWidget* owner);

    // The window's own part of the scan.
    virtual std::set<std::string> bad_files() const = 0;
    virtual std::string skipped_text() const = 0;
    // True when the window handled a large folder itself and the scan ends.
    virtual bool large_folder(const std::vector<std::string>&) { return false; }
    void set_folder(const std::string& folder);
};

}  // namespace korvane
