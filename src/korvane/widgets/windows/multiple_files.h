#pragma once
// The "Multiple Files" window: lists a folder's videos, applies one profile
// to all of them and hands them to the main window, which loads and queues
// each one.

#include "korvane/widgets/windows/file_table.h"

class QComboBox;

namespace korvane {

class MultipleFilesWindow : public FolderWindow {
    Q_OBJECT
public:
    // `owner`: the window it belongs to (its Qt parent; it stays a window of its own).
    MultipleFilesWindow(KorvaneApp& app, Main& main, QWidget* owner = nullptr);

    // Hides the window and hands the listed paths, in the shown order, to the main window.
    void save() override;
    // Applies the chosen profile in the main window.
    void change_profile();

    QComboBox* profile_box = nullptr;

protected:
    std::set<std::string> bad_files() const override { return {"Thumbs.db", "desktop.ini"}; }
    std::string skipped_text() const override {
        return "The following items were excluded as they could not be identified as a video files";
    }
};

}  // namespace korvane
