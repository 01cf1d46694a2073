// Closing the main widget: its work folder, the preview thread, the readers
// of the worker's queues, and the window frame around it.
#include <QCloseEvent>

#include <system_error>

#include "korvane/base/log.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/container.h"
#include "korvane/widgets/main/main_widget.h"
#include "korvane/widgets/notifier.h"
#include "korvane/widgets/video_options.h"
#include "tarvik/log.h"

namespace korvane {

namespace fs = std::filesystem;

void Main::close(bool no_cleanup, bool from_container) {
    closing_ = {no_cleanup, from_container};
    QWidget::close();
    closing_ = {};
}

void Main::close_without_worker() {
    if (closed_) return;
    worker_lost_ = true;
    log().warning("The conversion worker is gone: closing the window, leaving the work folder to the next start");
    close();
}

void Main::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (closed_) return;
    closed_ = true;
    const CloseSwitches switches = closing_;
    // An open progress window stops at its next step.
    app.korvane.shutting_down = true;
    stop_previews();
    if (!switches.no_cleanup && !temp_dir.empty()) {
        std::error_code ignored;
        fs::remove_all(temp_dir, ignored);
    }
    video_options->cleanup();
    notifier->stop();
    if (!switches.from_container && container) container->close();
}

Main::~Main() {
    // The threads go first: they report to this widget.
    stop_previews();
    notifier->stop();
    video_options->cleanup();
    if (!closed_ && !temp_dir.empty()) {
        std::error_code ignored;
        fs::remove_all(temp_dir, ignored);
    }
}

}  // namespace korvane
