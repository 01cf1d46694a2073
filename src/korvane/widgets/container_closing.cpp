// Closing the window frame: the question during a conversion, and the clean-up
// of a full close before the main widget shuts its threads down.
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QSystemTrayIcon>

#include <chrono>
#include <thread>

#include "korvane/base/language.h"
#include "korvane/base/log.h"
#include "korvane/base/work_folder.h"
#include "korvane/models/config.h"
#include "korvane/storage/kv_queue.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/guarded.h"
#include "korvane/widgets/common/qt_text.h"
#include "korvane/widgets/container.h"
#include "korvane/widgets/dialog_service.h"
#include "korvane/widgets/main/main_widget.h"
#include "korvane/worker/message_queue.h"
#include "korvane/worker/protocol.h"
#include "tarvik/log.h"

namespace korvane {

// ---- the question ---------------------------------------------------------------------------

CloseQuestion::CloseQuestion() {
    setObjectName("CloseQuestion");
    setStyleSheet("font-size: 14px");
    // QMessageBox resets its window flags when its modality is set: modality first.
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setIcon(QMessageBox::Question);
    setText("<h2>" + tq("There is a conversion in process!") + "</h2>");
    cancel_conversion = addButton(tq("Cancel Conversion"), QMessageBox::RejectRole);
    close_gui_only = addButton(tq("Close GUI Only"), QMessageBox::DestructiveRole);
    keep_open = addButton(tq("Keep Korvane Open"), QMessageBox::AcceptRole);
    setDefaultButton(keep_open);
    setEscapeButton(keep_open);
}

CloseQuestion::Choice CloseQuestion::choice() const {
    const auto* clicked = clickedButton();
    if (clicked == cancel_conversion) return Choice::CancelConversion;
    if (clicked == close_gui_only) return Choice::CloseGuiOnly;
    return Choice::KeepOpen;
}

void CloseQuestion::keyPressEvent(QKeyEvent* event) {
    // Escape must never pick the reject-role button, which would cancel the conversion.
    if (event->matches(QKeySequence::Cancel)) {
        keep_open->click();
        return;
    }
    QMessageBox::keyPressEvent(event);
}

void CloseQuestion::closeEvent(QCloseEvent* event) {
    // Closed without a button: no button is clicked, which keeps the application open.
    QDialog::closeEvent(event);
}

// ---- closing ---------------------------------------------------------------------------------

void Container::closeEvent(QCloseEvent* event) {
    // Read by the progress windows, which stop their work from here on.
    app.korvane.shutting_down = true;
    if (pb) guarded("stop_signal", [this] { emit pb->stop_signal(); });

    // The main widget closed first (the worker said "exit"): nothing is left to ask about.
    const bool main_closed = main && main->is_closed();
    if (app.korvane.currently_encoding && !main_closed) {
        CloseQuestion question;
        dialog_service().exec(question);
        switch (question.choice()) {
            case CloseQuestion::Choice::CancelConversion:
                if (app.korvane.worker_queue) app.korvane.worker_queue->put({std::string(protocol::cancel)});
                // The worker's cancel reaches the encoder before the readers go.
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                guarded("close", [this] { main->close(false, true); });
                break;
            case CloseQuestion::Choice::CloseGuiOnly:
                // The worker finishes the running command and ends; its files stay.
                guarded("close", [this] { main->close(true, true); });
                if (tray_icon) tray_icon->hide();
                event->accept();
                return;
            case CloseQuestion::Choice::KeepOpen:
                app.korvane.shutting_down = false;
                event->ignore();
                return;
        }
    }

    // A window whose worker is gone may share the work folder with a new start by now.
    if (!(main && main->worker_lost())) guarded("clean_up_at_close", [this] { clean_up_at_close(); });
    guarded("close", [this] { main->close(false, true); });
    if (tray_icon) tray_icon->hide();
    event->accept();
}

void Container::clean_up_at_close() {
    const Config& config = *app.korvane.config;
    if (!config.work_path.empty()) {
        for (const auto& removed : clean_work_folder(config.work_path)) log().debug("Removed " + removed.string());
        remove_unnamed_recovery_copies();
    }
    if (config.clean_old_logs) clean_old_logs(false);
}

void Container::remove_unnamed_recovery_copies() {
    // The queue is saved on every change, so the file names exactly what the
    // next start recovers; the copies it names stay.
    if (app.korvane.queue_path.empty()) return;
    korvane::remove_unnamed_recovery_copies(app.korvane.queue_path, app.korvane.config->work_path);
}

}  // namespace korvane
