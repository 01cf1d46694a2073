#pragma once
// The "Concatenation Builder": lists a folder's video and image files, lets
// the user order them, writes an FFmpeg concatenation list of them into the
// work folder and loads it as the main window's source.

#include "korvane/widgets/windows/file_table.h"

#include "tarvik/shared_variables.h"

namespace korvane {

class ConcatWindow : public FolderWindow {
    Q_OBJECT
public:
    // `owner`: the window it belongs to (its Qt parent; it stays a window of its own).
    ConcatWindow(KorvaneApp& app, Main& main, QWidget* owner = nullptr);

    // Writes the table's files (or `names`) into a new list and loads it.
    void save() override;
    void save(const std::vector<std::string>& names);

    // The list written last, for the tests and the log.
    std::filesystem::path last_list;
    tarvik::Platform platform = tarvik::current_platform;

protected:
    std::set<std::string> bad_files() const override { return {"Thumbs.db"}; }
    std::string skipped_text() const override {
        return "The following items were excluded as they could not be identified as image or video files";
    }
    bool large_folder(const std::vector<std::string>& files) override;
};

}  // namespace korvane
