#pragma once
// The "Raw Commands" tab: the command lines built for the loaded video, each
// in a framed read-only view, with buttons to copy them all to the clipboard
// or save them as a script for the system's shell.

#include <QTabWidget>
#include <QWidget>

#include <string>
#include <vector>

#include "korvane/models/command.h"
#include "tarvik/shared_variables.h"

class QLabel;
class QResizeEvent;
class QScrollArea;
class QTextBrowser;

namespace korvane {

class KorvaneApp;
class VideoOptions;

// One shown command line: a tab widget used only as a frame, with its label
// above the text. (Named apart from the Command record it shows.)
class CommandView : public QTabWidget {
    Q_OBJECT
public:
    // `height` 0: as high as the text needs.
    CommandView(QWidget* parent, const std::string& command, int number, const std::string& name,
                bool enabled = true, int height = 0);

    std::string command;
    int number;
    std::string name;
    QLabel* label = nullptr;
    QTextBrowser* widget = nullptr;
};

// The minimum height for a text of that many characters at that line height:
// h + (ceil(characters / 200) + 2) * h * 1.25, cut to whole pixels.
int command_view_height(int line_height, std::size_t characters);

class CommandList : public QWidget {
    Q_OBJECT
public:
    CommandList(VideoOptions* container, QWidget* parent, KorvaneApp& app);

    // Shows the records whose item is "command", numbered by their position
    // among all given; an empty list empties the tab.
    void update_commands(const std::vector<Command>& commands);
    // Empties the tab and shows why no commands could be built.
    void show_refusal(const std::string& text);
    // The shown lines joined with the platform's line end (what Copy puts on the clipboard).
    std::string script_text() const;
    void copy_commands_to_clipboard();
    // Asks for a file and writes the commands there as a script; a failure is logged.
    void save_commands_to_file();

    KorvaneApp& app;
    VideoOptions* video_options;
    QScrollArea* scroll_area = nullptr;
    QWidget* inner_widget = nullptr;
    std::vector<Command> commands;
    // Which system the script is written for; tests choose.
    tarvik::Platform platform = tarvik::current_platform;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit_width();
};

}  // namespace korvane
