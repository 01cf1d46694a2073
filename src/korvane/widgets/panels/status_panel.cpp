/*
 * Carries the worker's output from the log queue to the screen and works out the estimate labels
 * from it. LogUpdater::run gathers messages into runs of lines; a queued signal brings each run to
 * Logs::update_lines, which filters, reads and appends it, and taken() then tells the reader that
 * the view has caught up. Estimates travel as StatusPanel's own signals to its update methods,
 * which end in set_eta and set_size. A clear message reaches Logs::blank, which sets the
 * current_video and started_at that later estimates and elapsed times are based on.
 */
#include "korvane/widgets/panels/status_panel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QTextCursor>

#include <string>
#include <vector>

#include "korvane/base/language.h"
#include "korvane/base/log.h"
#include "korvane/models/exceptions.h"
#include "korvane/probe/status_lines.h"
#include "korvane/probe/time_texts.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/exact_text.h"
#include "korvane/widgets/common/guarded.h"
#include "korvane/widgets/common/qt_text.h"
#include "korvane/widgets/main/main_page.h"
#include "korvane/widgets/video_options.h"
#include "korvane/worker/message_queue.h"
#include "korvane/worker/protocol.h"
#include "tarvik/errors.h"
#include "tarvik/log.h"

namespace korvane {

using namespace std::chrono_literals;

namespace {

// The most lines one run hands over: the view shows them in one short update.
constexpr int most_lines_at_once = 2000;

}  // namespace

// ---- the reader -----------------------------------------------------------------------------

LogUpdater::~LogUpdater() { stop(); }

// The flag is set before the wake, so the reader ends whether it is blocked in get() or busy with
// a message. Once the thread has ended, a further call doesn't wait.
void LogUpdater::stop() {
    if (isRunning()) {
        stopping_ = true;
        if (log_queue) log_queue->wake();
        wait();
    }
    end_.joined();
}

// Pairs with the increment in hand_on. A run not counted off here would make the view look busy
// for good, and the reader would hold later lines back.
void LogUpdater::taken() { --in_flight_; }

void LogUpdater::run() {
    const RunEnd::Mark ending(end_);
    guarded("LogUpdater", [this] {
        const QString clear = q(protocol::clear_window);
        const QString stop_timer = q(protocol::stop_timer);
        QStringList run_of_lines;
        auto hand_on = [&] {
            if (run_of_lines.isEmpty()) return;
            // Counted before the emit, since the GUI thread could otherwise call taken() first and
            // bring the count below 0.
            ++in_flight_;
            emit lines(run_of_lines);
            run_of_lines.clear();
        };
        // While the view is still showing the last run, the lines that come
        // meanwhile join the next one: a flood of output becomes a few
        // updates, each short, and the window stays responsive.
        while (!stopping_) {
            // Held lines need another look once the view is free, so get() then gives up after 2
            // ms; with none held, no time limit is passed.
            const bool holding = !run_of_lines.isEmpty();
            QueueMessage m;
            try {
                m = log_queue->get(holding ? std::optional(2ms) : std::nullopt);
            } catch (const tarvik::DecodeError& e) {
                log().error(std::string("Unreadable log message: ") + e.what());
                continue;
            }
            // Woken: the panel is closing; closed: the worker is gone.
            if (m.kind == QueueMessage::Kind::Woken || m.kind == QueueMessage::Kind::Closed) return;
            if (m.kind == QueueMessage::Kind::Timeout) {
                if (in_flight_ == 0) hand_on();
                continue;
            }
            if (!m.is_text()) continue;
            const QString text = QString::fromStdString(m.text);
            if (text.startsWith(clear)) {
                // Lines from before the clear go out first, even if the view is busy: queued
                // signals arrive in the order of their emission, so these lines are wiped with the
                // old output. START comes last, after blank() has set started_at.
                hand_on();
                emit clear_window(exact_qstring(m.text));  // its identifiers byte for byte
                emit timer_signal("START");
            } else if (text == stop_timer) {
                hand_on();
                emit timer_signal("STOP");
            } else {
                // The rest of a command's output comes as one message, often
                // thousands of lines: line by line it stays in short updates,
                // and each line is read (progress, NAL notes) on its own.
                for (const QString& line : text.split(u'\n')) {
                    run_of_lines.push_back(line);
                    // A message of 5000 lines makes two full runs of 2000 and a rest of 1000; a
                    // full run waits until in_flight_ is 0. That wait must also test stopping_:
                    // stop() blocks the GUI thread, which is the one that calls taken(), and the
                    // two threads would wait for each other.
                    if (run_of_lines.size() >= most_lines_at_once) {
                        while (in_flight_ > 0 && !stopping_) QThread::msleep(1);
                        hand_on();
                    }
                }
                if (in_flight_ == 0) hand_on();
            }
        }
    });
}

// ---- the ticker -----------------------------------------------------------------------------

ElapsedTimeTicker::ElapsedTimeTicker() {
    // The flags are set on the GUI thread, where this object lives.
    connect(this, &ElapsedTimeTicker::state_signal, this, &ElapsedTimeTicker::set_state);
    connect(this, &ElapsedTimeTicker::stop_signal, this, &ElapsedTimeTicker::on_stop);
}

ElapsedTimeTicker::~ElapsedTimeTicker() {
    on_stop();
    join();
}

void ElapsedTimeTicker::on_stop() {
    {
        // The flag is atomic but still set under the mutex: if it changed between the ticker's
        // test and its going to sleep, the notify would be lost and the stop would wait out the
        // half second.
        const std::lock_guard hold(wake_mutex_);
        stop_received = true;
    }
    wake_.notify_all();
}

void ElapsedTimeTicker::join() {
    wait();
    end_.joined();
}

void ElapsedTimeTicker::run() {
    const RunEnd::Mark ending(end_);
    while (true) {
        {
            std::unique_lock lock(wake_mutex_);
            // True means a stop and ends the loop; false means the 500 ms have passed. A spurious
            // wake tests the flag again and goes on waiting, so it causes no early tick.
            if (wake_.wait_for(lock, std::chrono::milliseconds(500), [this] { return stop_received.load(); })) break;
        }
        if (send_tick_signal) emit tick_signal();
    }
    log().debug("Ticker thread stopped");
}

// ---- the view -------------------------------------------------------------------------------

Logs::Logs(StatusPanel* owner, KorvaneApp& application) : QPlainTextEdit(owner), panel(owner), app(application) {
    setReadOnly(true);
    if (!app.korvane.log_queue) return;
    log_updater = std::make_unique<LogUpdater>(app.korvane.log_queue);
    connect(log_updater.get(), &LogUpdater::lines, this,
            [this](const QStringList& lines) {
                guarded("update_text", [&] { update_lines(lines); });
                // Called for each run, even one whose lines were all hidden, because the reader
                // counts runs and not lines shown.
                log_updater->taken();
            },
            Qt::QueuedConnection);
    connect(log_updater.get(), &LogUpdater::clear_window, this,
            [this](const QString& message) { guarded("blank", [&] { blank(message); }); }, Qt::QueuedConnection);
    connect(log_updater.get(), &LogUpdater::timer_signal, this,
            [this](const QString& state) { guarded("timer_update", [&] { timer_update(state); }); },
            Qt::QueuedConnection);
    // Started after the connections are made: a signal emitted with nothing connected is lost.
    log_updater->start();
}

Logs::~Logs() { stop_reader(); }

void Logs::stop_reader() {
    if (log_updater) log_updater->stop();
}

void Logs::closeEvent(QCloseEvent* event) {
    event->ignore();
    hide();
}

bool Logs::take(const QString& line) {
    const std::string text = line.toStdString();
    if (hidden(text)) return false;
    read_estimates(text, line);
    return true;
}

bool Logs::hidden(const std::string& text) const { return panel->hide_nal->isChecked() && is_nal_message(text); }

void Logs::read_estimates(const std::string& text, const QString& line) {
    switch (status_line_kind(text)) {
        case StatusLineKind::ffmpeg_progress:
            if (const auto progress = parse_ffmpeg_progress(text)) {
                emit panel->speed(q(progress->speed));
                emit panel->bitrate(q(progress->bitrate));
            }
            break;
        case StatusLineKind::encoder_progress:
            emit panel->nvencc_signal(line);
            break;
        case StatusLineKind::plain:
            break;
    }
}

void Logs::update_text(const QString& line) {
    if (take(line)) appendPlainText(line);
}

void Logs::update_lines(const QStringList& lines) {
    QStringList shown;
    // Filled in step with shown, so index i means the same line in both.
    std::vector<std::string> texts;
    texts.reserve(lines.size());
    for (const QString& line : lines) {
        std::string text = line.toStdString();
        if (hidden(text)) continue;
        shown.push_back(line);
        texts.push_back(std::move(text));
    }
    // The labels show the run's last estimates: it is read from its end, back
    // to the lines that set them.
    panel->hold_labels();
    // If three lines give 30, 20 and 10 seconds left, the last is read first, 10 is held and the
    // others are ignored. Reading stops once both labels have a value; a run that gives only one
    // of them is read through to its first line.
    for (qsizetype i = shown.size() - 1; i >= 0 && !panel->labels_decided(); --i) read_estimates(texts[i], shown[i]);
    panel->show_labels();
    if (shown.isEmpty()) return;
    // One paragraph per line, added as one text: the document splits it at
    // the paragraph separators much faster than block by block.
    QScrollBar* bar = verticalScrollBar();
    // Taken before the insertion, which can raise the maximum: the view follows new output only if
    // it stood at the end, so a user who has scrolled back is not pulled down.
    const bool at_end = bar->value() == bar->maximum();
    // Room for the lines and one separator each: three lines of 10 characters reserve 33, of which
    // an empty document uses 32.
    qsizetype length = shown.size();
    for (const QString& line : shown) length += line.size();
    QString text;
    text.reserve(length);
    for (const QString& line : shown) {
        if (!text.isEmpty() || !document()->isEmpty()) text += QChar::ParagraphSeparator;
        text += line;
    }
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    if (at_end) bar->setValue(bar->maximum());
}

void Logs::blank(const QString& message) {
    // "CLEAR_WINDOW:a:b" gives a as part 1 and b as part 2. For a missing part value() returns an
    // empty string, where plain indexing would be out of range.
    const QStringList parts = message.split(':');
    const std::string video_uuid = exact_bytes(parts.value(1));
    const std::string command_uuid = exact_bytes(parts.value(2));
    try {
        panel->current_video = panel->main.find_video(video_uuid);
        // The result isn't used; the call is there for the VaneError it can raise. After an error
        // in either lookup current_video is null, but the view is still cleared and the start time
        // set.
        panel->main.find_command(*panel->current_video, command_uuid);
    } catch (const VaneError&) {
        log().error("Couldn't find video or command for UUID " + video_uuid + ":" + command_uuid);
        panel->current_video = nullptr;
    }
    clear();
    panel->started_at = std::chrono::system_clock::now();
}

void Logs::timer_update(const QString& state) {
    if (panel->ticker_thread) emit panel->ticker_thread->state_signal(state == "START");
}

// ---- the panel ------------------------------------------------------------------------------

StatusPanel::StatusPanel(VideoOptions* container, QWidget* parent, KorvaneApp& application)
    : QWidget(parent), app(application), main(container->main) {
    ticker_thread = std::make_unique<ElapsedTimeTicker>();
    connect(ticker_thread.get(), &ElapsedTimeTicker::tick_signal, this, &StatusPanel::tick_signal,
            Qt::QueuedConnection);
    ticker_thread->start();

    auto* grid = new QGridLayout(this);
    auto* top = new QHBoxLayout;
    auto* heading = new QLabel(q(t("Encoder Output")), this);
    heading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    top->addWidget(heading);
    top->addStretch(1);
    eta_label = new QLabel(q(t("Time Left") + ": N/A"), this);
    eta_label->setToolTip(q(t("Estimated time left for current command")));
    eta_label->setContentsMargins(0, 0, 50, 0);
    time_elapsed_label = new QLabel(q(t("Time Elapsed") + ": N/A"), this);
    time_elapsed_label->setContentsMargins(0, 0, 50, 0);
    size_label = new QLabel(q(t("Size Estimate") + ": N/A"), this);
    size_label->setToolTip(q(t("Estimated file size based on bitrate")));
    top->addWidget(eta_label);
    top->addWidget(time_elapsed_label);
    top->addWidget(size_label);
    top->addStretch(1);
    hide_nal = new QCheckBox(q(t("Hide NAL unit messages")), this);
    hide_nal->setChecked(true);
    top->addWidget(hide_nal, 0, Qt::AlignRight);
    grid->addLayout(top, 0, 0);

    inner_widget = new Logs(this, app);
    grid->addWidget(inner_widget, 1, 0);

    // Emitted and received on the GUI thread, these signals act as direct calls. update_lines()
    // depends on it: if they were queued, the values would arrive only after show_labels() had
    // ended the hold.
    connect(this, &StatusPanel::speed, this, [this](const QString& s) { guarded("update_speed", [&] { update_speed(s); }); });
    connect(this, &StatusPanel::bitrate, this,
            [this](const QString& b) { guarded("update_bitrate", [&] { update_bitrate(b); }); });
    connect(this, &StatusPanel::nvencc_signal, this,
            [this](const QString& l) { guarded("update_nvencc", [&] { update_nvencc(l); }); });
    connect(this, &StatusPanel::tick_signal, this,
            [this] { guarded("update_time_elapsed", [&] { update_time_elapsed(); }); });
    connect(&main, &MainPage::status_update_signal, this, &StatusPanel::on_status_update);
}

StatusPanel::~StatusPanel() { cleanup(); }

// Can run at the window's closing and again from the destructor, when the threads have already
// ended. The view is a child widget, so it still exists while the destructor's body runs.
void StatusPanel::cleanup() {
    inner_widget->stop_reader();
    if (ticker_thread) {
        emit ticker_thread->stop_signal();
        ticker_thread->on_stop();
        ticker_thread->join();
    }
}

void StatusPanel::on_status_update(const QStringList&) { started_at = std::chrono::system_clock::now(); }

double StatusPanel::get_movie_length() const { return korvane::get_movie_length(current_video.get()).to_double(); }

void StatusPanel::hold_labels() { holding_ = true; }

// A label with no held value keeps its text. The held values are dropped so that the next run
// starts undecided.
void StatusPanel::show_labels() {
    holding_ = false;
    if (held_eta_) eta_label->setText(q(t("Time Left") + ": " + *held_eta_));
    if (held_size_) size_label->setText(q(t("Size Estimate") + ": " + *held_size_));
    held_eta_.reset();
    held_size_.reset();
}

bool StatusPanel::labels_decided() const { return held_eta_ && held_size_; }

void StatusPanel::set_eta(const std::string& value) {
    if (!holding_) eta_label->setText(q(t("Time Left") + ": " + value));
    else if (!held_eta_) held_eta_ = value;
}

void StatusPanel::set_size(const std::string& value) {
    if (!holding_) size_label->setText(q(t("Size Estimate") + ": " + value));
    else if (!held_size_) held_size_ = value;
}

void StatusPanel::update_speed(const QString& time_and_speed) {
    // Without a result the label keeps its last value; update_bitrate() differs in that it sets
    // the size for each line it gets.
    const auto left = time_left_from_speed(time_and_speed.toStdString(), korvane::get_movie_length(current_video.get()));
    if (left) set_eta(*left);
}

void StatusPanel::update_bitrate(const QString& text) {
    set_size(size_from_bitrate(text.toStdString(), korvane::get_movie_length(current_video.get())));
}

void StatusPanel::update_nvencc(const QString& line) {
    const EncoderProgress progress = parse_encoder_progress(line.toStdString());
    if (progress.time_left) set_eta(*progress.time_left);
    if (progress.size) set_size(*progress.size);
}

void StatusPanel::update_time_elapsed() {
    // With no start time the label is left as it is. The elapsed time is a difference of
    // wall-clock times, so a change of the system clock shifts it.
    if (!started_at) {
        log().warning("Unable to update time elapsed because start time isn't set");
        return;
    }
    time_elapsed_label->setText(
        q(t("Time Elapsed") + ": " + timedelta_to_str(std::chrono::system_clock::now() - *started_at)));
}

}  // namespace korvane
