#include "korvane/widgets/panels/status_panel.h"

#include <QMetaObject>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "korvane/widgets/application.h"
#include "korvane/widgets/main_page.h"
#include "korvane/widgets/video_options.h"
#include "korvane/worker/message_queue.h"
#include "korvane/worker/protocol.h"
#include "tarvik/errors.h"
#include "tarvik/log.h"

namespace korvane {

namespace {

tarvik::logging::Logger& log() { return tarvik::logging::get_logger("korvane"); }

}  // namespace

StatusPanel::StatusPanel(VideoOptions* container, KorvaneApp& app)
    : QWidget(container), queue_(app.korvane.log_queue) {
    auto* layout = new QVBoxLayout(this);
    view = new QPlainTextEdit(this);
    view->setReadOnly(true);
    view->setMaximumBlockCount(10000);
    layout->addWidget(view);
    connect(&container->main, &MainPage::status_update_signal, this, &StatusPanel::on_status_update);
    if (!queue_) return;
    reader_ = std::thread([this] {
        while (true) {
            QueueMessage m;
            try {
                m = queue_->get();
            } catch (const tarvik::DecodeError& e) {
                log().error(std::string("Unreadable log message: ") + e.what());
                continue;
            } catch (const std::exception& e) {
                log().error(std::string("Log reader stopped: ") + e.what());
                return;
            }
            if (m.kind == QueueMessage::Kind::Woken || m.kind == QueueMessage::Kind::Closed) return;
            if (!m.is_text()) continue;
            const QString text = QString::fromStdString(m.text);
            QMetaObject::invokeMethod(this, [this, text] { take(text); }, Qt::QueuedConnection);
        }
    });
}

StatusPanel::~StatusPanel() { cleanup(); }

void StatusPanel::cleanup() {
    if (!reader_.joinable()) return;
    queue_->wake();
    reader_.join();
}

void StatusPanel::on_status_update(const QStringList&) { last_reply = std::chrono::steady_clock::now(); }

void StatusPanel::take(const QString& message) {
    if (message.startsWith(QString::fromUtf8(protocol::clear_window.data(),
                                             static_cast<int>(protocol::clear_window.size())))) {
        view->clear();
        return;
    }
    if (message == QString::fromUtf8(protocol::stop_timer.data(), static_cast<int>(protocol::stop_timer.size())))
        return;
    view->appendPlainText(message);
}

}  // namespace korvane
