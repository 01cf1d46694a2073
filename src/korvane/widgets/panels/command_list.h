#pragma once
// The "Raw Commands" tab, for now one read-only view of the numbered command
// lines (no copying or saving here yet).

#include <QWidget>

#include <vector>

#include "korvane/models/command.h"

class QPlainTextEdit;

namespace korvane {

class KorvaneApp;
class VideoOptions;

class CommandList : public QWidget {
    Q_OBJECT
public:
    CommandList(VideoOptions* container, KorvaneApp& app);

    // One numbered entry per command line; an empty list empties the tab.
    void update_commands(const std::vector<Command>& commands);

    std::vector<Command> commands;
    QPlainTextEdit* view = nullptr;
};

}  // namespace korvane
