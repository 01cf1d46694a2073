#pragma once
// What the queue tab's units share: the rows' height and flat look, the
// icons, the top row's controls and the configuration's parts they read.
// For encoding_queue*.cpp only.

#include <QIcon>
#include <QString>

#include <filesystem>
#include <memory>
#include <string>

#include "korvane/base/log.h"
#include "korvane/widgets/common/qt_text.h"
#include "korvane/widgets/panels/encoding_queue.h"
#include "tarvik/log.h"

namespace korvane {

struct Config;

struct EncodingQueue::TopRow {
    QLayout* layout = nullptr;
    QPushButton* load = nullptr;
    QPushButton* save = nullptr;
    QComboBox* priority = nullptr;
    QComboBox* after_done = nullptr;
    QCheckBox* ignore_errors = nullptr;
    QPushButton* pause_encode = nullptr;
    QPushButton* pause_queue = nullptr;
    QPushButton* clear = nullptr;
};

namespace queue_tab {

// Every row's fixed height, its stand-in's too.
inline constexpr int row_height = 60;

// The rows' flat buttons take the flat look from one style sheet on the tab:
// a sheet of their own on each of thousands of buttons is what a long queue
// would spend its time on.
inline constexpr const char* flat_name = "queue_flat";
inline constexpr const char* flat_sheet =
    "QPushButton#queue_flat, QPushButton#queue_flat:hover, QPushButton#queue_flat:pressed {border-width: 0;} "
    "QPushButton#queue_flat:hover {border-bottom: 1px solid #aaa}";

// One icon per (name, theme), shared by every row: a long queue would
// otherwise load the same files thousands of times. GUI thread only.
QIcon themed(const std::string& name, const std::string& theme);

std::string theme_of(KorvaneApp& app);
// The configuration, which names the work folder the queue's copies of
// covers and HDR10+ files go to.
std::shared_ptr<Config> config_of(KorvaneApp& app);

// Where the after-conversion action's log goes, and how it starts.
std::filesystem::path after_done_folder(KorvaneApp& app);
AfterDoneStart default_start(KorvaneApp& app);

}  // namespace queue_tab

}  // namespace korvane
