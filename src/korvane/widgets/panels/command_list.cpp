/*
 * Turns a list of command records into a stack of read-only text frames and hands the same lines
 * on as clipboard text or a script file. update_commands rebuilds the whole stack and refills
 * `commands`, and copying and saving read that list, not the widgets. A rebuild and a resize both
 * end in fit_width, because the scroll area is told not to size its content itself.
 */
#include "korvane/widgets/panels/command_list.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <cmath>
#include <fstream>

#include "korvane/base/language.h"
#include "korvane/models/config.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/guarded.h"
#include "korvane/widgets/common/qt_text.h"
#include "korvane/widgets/dialog_service.h"
#include "korvane/widgets/resources.h"
#include "korvane/widgets/video_options.h"
#include "korvane/worker/command_script.h"
#include "tarvik/log.h"

namespace korvane {

int command_view_height(int line_height, std::size_t characters) {
    // Dividing by 200.0 keeps the fraction, so ceil counts a part line as a whole one. At line
    // height 16, 450 characters give 3 lines and 16 + 5 * 16 * 1.25 = 116; an empty text still
    // gets 56.
    const double lines = std::ceil(static_cast<double>(characters) / 200.0);
    return static_cast<int>(line_height + (lines + 2) * line_height * 1.25);
}

CommandView::CommandView(QWidget* parent, const std::string& command, int number, const std::string& name,
                         bool enabled, int height)
    : QTabWidget(parent), command(command), number(number), name(name) {
    auto* layout = new QVBoxLayout(this);
    label = new QLabel(q(name.empty() ? t("Command") + " " + std::to_string(number) : name), this);
    widget = new QTextBrowser(this);
    widget->setReadOnly(true);
    widget->setPlainText(q(command));
    widget->setEnabled(enabled);
    const int h = QFontMetrics(widget->font()).height();
    // The length is taken from the QString, in UTF-16 units, so a letter that needs two bytes in
    // the std::string is not counted twice.
    setMinimumHeight(height > 0 ? height : command_view_height(h, QString::fromStdString(command).size()));
    layout->addWidget(label);
    // The text takes the frame's height; the stretch below gets only what a
    // text at its largest leaves.
    layout->addWidget(widget, 1);
    layout->addStretch();
}

CommandList::CommandList(VideoOptions* container, QWidget* parent, KorvaneApp& app)
    : QWidget(parent), app(app), video_options(container) {
    const std::string theme = app.korvane.config ? app.korvane.config->theme : std::string();
    auto* grid = new QGridLayout(this);
    auto* top = new QHBoxLayout();
    top->addWidget(new QLabel(q(t("Commands to execute")), this));
    top->addStretch();
    auto* copy = new QPushButton(q(t("Copy Commands")), this);
    copy->setToolTip(q(t("Copy all commands to the clipboard")));
    auto* save = new QPushButton(q(t("Save Commands")), this);
    save->setToolTip(q(t("Save commands to file")));
    // An exception from the icon lookup ends in the log, and the buttons keep working with their
    // text alone.
    try {
        copy->setIcon(QIcon(q(get_icon("rezu-copy", theme))));
        save->setIcon(QIcon(q(get_icon("rezu-save", theme))));
    } catch (const std::exception& e) {
        tarvik::logging::get_logger("korvane").warning(e.what());
    }
    connect(copy, &QPushButton::clicked, this, [this] { guarded("copy_commands", [this] { copy_commands_to_clipboard(); }); });
    connect(save, &QPushButton::clicked, this, [this] {
        // A file that cannot be opened is reported by throwing, and Qt does not support exceptions
        // leaving a slot, so they stop here.
        try {
            save_commands_to_file();
        } catch (const std::exception& e) {
            tarvik::logging::get_logger("korvane").error(
                std::string("Exception in 'save_commands_to_file': ") + e.what());
        }
    });
    top->addWidget(copy);
    top->addWidget(save);
    grid->addLayout(top, 0, 0);
    scroll_area = new QScrollArea(this);
    scroll_area->setMinimumHeight(200);
    scroll_area->setWidgetResizable(false);
    grid->addWidget(scroll_area, 1, 0);
    update_commands({});
}

void CommandList::update_commands(const std::vector<Command>& given) {
    inner_widget = new QWidget();
    inner_widget->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(inner_widget);
    layout->setSpacing(5);
    // `given` must not be this same list, which is emptied before the loop reads its input.
    commands.clear();
    int number = 0;
    for (const auto& record : given) {
        // Counted before the filter, so a skipped record uses up its number: of three records with
        // the middle one skipped, the unnamed frames read 1 and 3.
        ++number;
        if (record.item != "command") continue;
        layout->addWidget(new CommandView(inner_widget, record.command, number, record.name));
        commands.push_back(record);
    }
    layout->addStretch();
    scroll_area->setWidget(inner_widget);  // the old one goes with it
    scroll_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fit_width();
}

void CommandList::show_refusal(const std::string& text) {
    // The rebuild leaves a fresh QVBoxLayout holding only the stretch, which makes the cast below
    // valid and puts the reason at the top. It also empties `commands`, so no earlier lines can be
    // copied or saved beside a refusal.
    update_commands({});
    auto* reason = new QLabel(QString::fromStdString(text), inner_widget);
    reason->setObjectName("refusal");
    reason->setWordWrap(true);
    static_cast<QVBoxLayout*>(inner_widget->layout())->insertWidget(0, reason);
    fit_width();
}

void CommandList::fit_width() {
    if (!inner_widget) return;
    // The width is fixed before adjustSize so that the height is worked out for wrapped text at
    // that width. max keeps the value from going negative while the scroll area is under 3 pixels
    // wide.
    inner_widget->setFixedWidth(std::max(0, scroll_area->width() - 3));
    inner_widget->adjustSize();
    inner_widget->setFixedWidth(std::max(0, scroll_area->width() - 3));
}

void CommandList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit_width();
}

std::string CommandList::script_text() const {
    std::vector<std::string> lines;
    for (const auto& c : commands) lines.push_back(c.command);
    return joined_commands(lines, platform);
}

void CommandList::copy_commands_to_clipboard() { QApplication::clipboard()->setText(q(script_text())); }

void CommandList::save_commands_to_file() {
    const std::string extension = script_extension(platform);
    FileRequest request;
    request.kind = FileRequest::Kind::SaveFile;
    request.parent = this;
    request.caption = "Save Commands";
    const char* home = std::getenv("HOME");
    request.dir = home ? std::filesystem::path(home) : std::filesystem::path();
    request.filter = t("Save File") + " (*" + extension + ")";
    request.suffix = extension;
    const auto chosen = dialog_service().choose_paths(request);
    if (chosen.empty() || chosen.front().empty()) return;
    std::vector<std::string> lines;
    for (const auto& c : commands) lines.push_back(c.command);
    // The namespace is spelled out because the member function script_text would otherwise hide
    // the free one.
    const std::string text = korvane::script_text(lines, platform);
    // Binary mode keeps the line ends as the script text has them, whatever system this runs on.
    std::ofstream out(chosen.front(), std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("Could not open " + chosen.front().string() + " for writing");
    out << text;
    if (!out) throw std::runtime_error("Could not write " + chosen.front().string());
}

}  // namespace korvane
