#include "korvane/widgets/panels/command_list.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "korvane/widgets/video_options.h"

namespace korvane {

CommandList::CommandList(VideoOptions* container, KorvaneApp&) : QWidget(container) {
    auto* layout = new QVBoxLayout(this);
    view = new QPlainTextEdit(this);
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    layout->addWidget(view);
}

void CommandList::update_commands(const std::vector<Command>& list) {
    commands.clear();
    std::string text;
    int number = 1;
    for (const auto& command : list) {
        if (command.item != "command") continue;
        commands.push_back(command);
        text += std::to_string(number++) + ". " + command.name + "\n" + command.command + "\n\n";
    }
    view->setPlainText(QString::fromStdString(text));
}

}  // namespace korvane
