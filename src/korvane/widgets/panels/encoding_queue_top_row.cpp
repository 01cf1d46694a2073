// The queue tab's top row: the queue file's buttons, the encoder's priority,
// the after-conversion choice, "Ignore Errors" and the pause buttons; and
// the after-conversion action the choice sets.
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

#include <array>
#include <utility>

#include "korvane/base/language.h"
#include "korvane/models/config.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/combo.h"
#include "korvane/widgets/common/flow_row.h"
#include "korvane/widgets/common/least_width.h"
#include "korvane/widgets/panels/encoding_queue_parts.h"
#include "tarvik/log.h"

namespace korvane {

namespace fs = std::filesystem;
using namespace queue_tab;

namespace {

constexpr std::array<const char*, 6> priorities = {"Realtime", "High", "Above Normal", "Normal", "Below Normal", "Idle"};

// The configuration's after-run scripts, read where they stand: a long list
// is not copied for each choice.
const TextMap& user_scripts(const KorvaneApp& app) {
    static const TextMap none;
    return app.korvane.config ? app.korvane.config->custom_after_run_scripts : none;
}

}  // namespace

std::string queue_tab::theme_of(KorvaneApp& app) {
    return app.korvane.config ? app.korvane.config->theme : std::string();
}

fs::path queue_tab::after_done_folder(KorvaneApp& app) {
    return app.korvane.data_path.empty() ? after_done_path() : app.korvane.data_path / "after_done_logs";
}

AfterDoneStart queue_tab::default_start(KorvaneApp& app) {
    if (app.korvane.log_queue) return background_after_done(app.korvane.log_queue);
    return [](const std::string&, const fs::path&) { log().error("No log queue to run the after done action on"); };
}

// Built before the list, which lays it out above its rows. The controls stand
// in groups on a row that wraps where a language's texts outgrow one line;
// each width given is the least its control gets.
EncodingQueue::TopRow EncodingQueue::build_top_row(KorvaneApp& app) {
    const std::string theme = theme_of(app);
    auto button = [&](const std::string& text, int width, const char* icon = nullptr, const char* tip = nullptr) {
        auto* b = new AtLeast<QPushButton>(width, Least::Width, q(t(text)));
        if (icon) b->setIcon(themed(icon, theme));
        if (tip) b->setToolTip(q(t(tip)));
        return b;
    };
    TopRow r;
    // Spaced a little closer than the style's 6 pixels: in English the row
    // keeps one line with both faces of the pause buttons' room held.
    constexpr int spacing = 4;
    auto* row = new FlowRow(nullptr, spacing);
    r.layout = row;
    auto group = [&](std::initializer_list<QWidget*> members) {
        auto* box = new QWidget;
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(spacing);
        for (QWidget* w : members) line->addWidget(w);
        row->addWidget(box);
    };
    r.load = button("Load Queue", 110);
    r.save = button("Save Queue", 110);
    auto* priority_label = new AtLeast<QLabel>(55, Least::Width, q(t("Priority")));
    r.priority = new Combo;
    for (const char* level : priorities) r.priority->addItem(level);
    r.priority->setCurrentText("Normal");
    r.after_done = new Combo;
    r.after_done->setMaximumWidth(150);
    r.after_done->setToolTip("Run a command after conversion completes");
    r.ignore_errors = new AtLeast<QCheckBox>(150, Least::Width, q(t("Ignore Errors")));
    // Each pause button as wide as its wider face, so a toggle moves nothing.
    auto* pause_encode = button("Pause Encode", 130, "rezu-pause", "Pause / Resume the current command");
    pause_encode->also_fits({q(t("Pause Encode")), q(t("Resume Encode"))});
    auto* pause_queue = button("Pause Queue", 130, "rezu-pause",
                               "Wait for the current command to finish, and stop the next command from processing");
    pause_queue->also_fits({q(t("Pause Queue")), q(t("Resume Queue"))});
    r.pause_encode = pause_encode;
    r.pause_queue = pause_queue;
    r.clear = button("Clear Completed", 150, "rezu-clear-queue", "Remove completed tasks");
    for (auto [control, name] : {std::pair<QWidget*, const char*>{r.load, "load_queue"}, {r.save, "save_queue"},
                                 {r.priority, "priority"}, {r.after_done, "after_done"},
                                 {r.ignore_errors, "ignore_errors"}, {r.pause_encode, "pause_encode"},
                                 {r.pause_queue, "pause_queue"}, {r.clear, "clear_queue"}})
        control->setObjectName(name);
    group({new QLabel(q(t("Queue")))});
    group({r.load, r.save});
    group({priority_label, r.priority});
    group({new QLabel(q(t("After Conversion"))), r.after_done});
    group({r.ignore_errors, r.pause_encode, r.pause_queue, r.clear});
    return r;
}

void EncodingQueue::use_after_done(AfterDoneStart start, tarvik::Platform p, fs::path folder) {
    platform_ = p;
    after_done_ = AfterDone(std::move(start), std::move(folder), p);
    fill_after_done_combo();
}

void EncodingQueue::fill_after_done_combo() {
    const QSignalBlocker quiet(after_done_combo);
    after_done_combo->clear();
    const TextMap& scripts = user_scripts(app);
    QStringList items;
    for (const auto& item : after_done_items(scripts, platform_)) items.append(q(item));
    // In one insertion: a long list of scripts would be announced item by item.
    after_done_combo->addItems(items);
    after_done_combo->setCurrentIndex(0);
    after_done_.set_after_done(no_after_done, scripts);
}

void EncodingQueue::set_after_done() {
    after_done_.set_after_done(after_done_combo->currentText().toStdString(), user_scripts(app));
}

void EncodingQueue::run_after_done() { after_done_.run_after_done(); }

}  // namespace korvane
