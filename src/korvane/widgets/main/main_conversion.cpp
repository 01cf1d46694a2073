// The main window's side of the worker protocol: Convert starts the queue by
// sending the first ready video's current command, each reply of the worker
// sends the next command or the next ready video or ends the run, and Cancel
// asks the worker to stop. All of it runs on the GUI thread; the replies
// arrive through the status reader's queued signal, in the worker's order.
#include <QCheckBox>
#include <QStringList>
#include <QIcon>
#include <QPushButton>

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <system_error>
#include <vector>

#include "korvane/base/language.h"
#include "korvane/base/log.h"
#include "korvane/models/config.h"
#include "korvane/platform/keep_awake.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/exact_text.h"
#include "korvane/widgets/dialog_service.h"
#include "korvane/widgets/dialogs.h"
#include "korvane/widgets/main/main_widget.h"
#include "korvane/widgets/panels/encoding_queue.h"
#include "korvane/widgets/video_options.h"
#include "korvane/worker/message_queue.h"
#include "korvane/worker/protocol.h"
#include "tarvik/log.h"
#include "tarvik/log_exception.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

// The key of the Cancel button's question, which the end of the run withdraws.
constexpr std::string_view stop_question = "stop the current encode";

// The tool's lines as the dialog's rich text: escaped, one line each. The
// leading tag makes the dialog read it as rich text whatever the lines hold.
std::string rich_lines(const std::string& lines) {
    if (lines.empty()) return {};
    const QStringList each = QString::fromStdString(lines).split('\n');
    QStringList escaped;
    for (const auto& line : each) escaped << line.toHtmlEscaped();
    return ("<p>" + escaped.join("<br>") + "</p>").toStdString();
}

std::string shown(const QStringList& reply) {
    std::string out = "(";
    for (int i = 0; i < reply.size(); ++i) out += (i ? ", '" : "'") + reply[i].toStdString() + "'";
    return out + (reply.size() == 1 ? ",)" : ")");
}

}  // namespace

std::shared_ptr<Video> Main::first_ready_video() const {
    for (const auto& video : app.korvane.conversion_list)
        if (video && video->status.ready()) return video;
    return nullptr;
}

std::shared_ptr<Video> Main::video_to_start() {
    while (const auto video = first_ready_video()) {
        if (may_start(*video)) return video;
        // The user keeps the file: the video is not run, and the run goes on without it.
        log().info("Keeping the existing output of video " + video->uuid + "; the video is cancelled");
        video->status.cancelled = true;
        video_options->queue->save();
        video_options->update_queue();
    }
    return nullptr;
}

void Main::encode_video() {
    static const auto wrapped = tarvik::log_exception(
        {.log = "korvane", .show_traceback = true, .suppress = true}, "encode_video", [](Main* self) {
            Korvane& k = self->app.korvane;
            if (k.currently_encoding) {
                if (self->ask_to_stop()) {
                    log().debug(t("Canceling current encode"));
                    if (k.worker_queue) k.worker_queue->put({std::string(protocol::cancel)});
                    self->video_options->queue->reset_pause_encode();
                }
                // The worker's "cancelled" reply ends the run.
                return;
            }
            if (k.conversion_paused) {
                error_message("Queue is currently paused");
                return;
            }
            const bool loaded = k.current_video != nullptr;
            if (k.conversion_list.empty() || loaded) {
                bool add = true;
                if (!k.conversion_list.empty() && loaded)
                    add = yes_no_message("Add current video to queue?", "", "Yes", "No").value_or(false);
                if (add && self->add_to_queue() != std::optional<bool>(true)) return;
            }
            if (!self->first_ready_video()) {
                error_message(t("There are no videos to start converting"));
                return;
            }
            // None when the user kept the output of every ready video.
            const auto video = self->video_to_start();
            if (!video) return;
            log().debug(t("Starting conversion process"));
            k.currently_encoding = true;
            prevent_sleep_mode();
            self->set_convert_button();
            if (!self->send_video_request_to_worker_queue(*video)) return;
            self->disable_all();
            self->video_options->show_status();
        });
    wrapped(this);
}

bool Main::ask_to_stop() {
    const int run = runs_ended_;
    asking_to_stop_ = true;
    const auto clicked = dialog_service().question({.text = t("Are you sure you want to stop the current encode?"),
                                                    .title = t("Confirm Stop Encode"),
                                                    .yes_text = default_yes_text(),
                                                    .no_text = default_no_text(),
                                                    .key = std::string(stop_question)});
    asking_to_stop_ = false;
    // A run that ended while it was open took the question along: nothing runs to stop.
    const bool stop = clicked == default_yes_text() && run == runs_ended_ && app.korvane.currently_encoding;
    std::vector<std::function<void()>> held;
    held.swap(held_back_);
    for (auto& message : held) message();
    return stop;
}

void Main::tell(std::function<void()> message) {
    if (asking_to_stop_) held_back_.push_back(std::move(message));
    else message();
}

bool Main::send_video_request_to_worker_queue(Video& video) {
    const auto& commands = video.video_settings.conversion_commands;
    const int at = video.status.current_command;
    if (at < 0 || at >= static_cast<int>(commands.size())) {
        // A queue file edited by hand can name a video without commands; it
        // fails rather than leaving the run waiting for a reply that never comes.
        log().error(fmt::format("No command {} for the video {}", at, video.uuid));
        video.status.error = true;
        end_encoding();
        conversion_complete(false);
        return false;
    }
    const Command& command = commands[static_cast<std::size_t>(at)];
    app.korvane.currently_encoding = true;
    prevent_sleep_mode();
    const VideoSettings& s = video.video_settings;
    std::error_code ec;
    sent_ = SentCommand{.video_uuid = video.uuid, .output_existed = s.output_path && fs::exists(*s.output_path, ec)};
    const std::string log_name =
        !s.video_title.empty() ? s.video_title : (s.output_path ? s.output_path->stem().string() : std::string());
    const Request request{.request = std::string(protocol::execute),
                          .video_uuid = video.uuid,
                          .command_uuid = command.uuid,
                          .command = command.command,
                          .work_dir = video.work_path ? video.work_path->string() : std::string(),
                          .log_name = log_name};
    video_options->queue->drop_stale_pause();
    if (app.korvane.worker_queue) app.korvane.worker_queue->put(request.to_list());
    else log().error("No worker to send the command to");
    video.status.running = true;
    video_options->update_queue();
    return true;
}

void Main::status_update(const QStringList& reply) {
    log().debug("Updating queue from command worker: " + shown(reply));
    std::vector<std::string> parts;
    for (const auto& part : reply) parts.push_back(exact_bytes(part));
    const Response response = Response::from_list(parts);
    const bool known = response.status == protocol::complete || response.status == protocol::error ||
                       response.status == protocol::cancelled;

    std::shared_ptr<Video> video;
    for (const auto& queued : app.korvane.conversion_list)
        if (queued && queued->uuid == response.video_uuid) video = queued;
    // Only the video that runs can answer: anything else is a late or stray
    // reply, and acting on it would start a second video beside the running one.
    if (!known || !video || !video->status.running) {
        log().warning("Ignoring a reply for no running video of the queue: " + shown(reply));
        return;
    }

    video->status.running = false;
    const bool failed = response.status == protocol::error;
    if (failed) {
        if (!response.error_lines.empty()) log().error("The failed command ended with:\n" + response.error_lines);
        remove_empty_output(*video);
    }
    // What the worker wrote is this window's own from now on.
    if (const auto& output = video->video_settings.output_path) known_outputs_.note(*output);
    sent_.reset();
    std::shared_ptr<Video> next;
    if (response.status == protocol::cancelled) {
        video->status.cancelled = true;
    } else if (failed) {
        video->status.error = true;
    } else {
        ++video->status.current_command;
        if (video->status.current_command < static_cast<int>(video->video_settings.conversion_commands.size()))
            next = video;
        else
            video->status.complete = true;
    }
    // At once, so that a crash of this window from here on keeps what the run has done.
    video_options->queue->save_reply();

    if (response.status == protocol::cancelled) {
        end_encoding();
        conversion_cancelled(*video);
        video_options->update_queue();
        return;
    }
    if (failed && !video_options->queue->ignore_errors()) {
        end_encoding();
        conversion_complete(false, response.error_lines);
        return;
    }
    if (!next) {
        if (!first_ready_video()) {
            end_encoding();
            conversion_complete(true);
            return;
        }
        app.korvane.currently_encoding = true;
        if (app.korvane.conversion_paused) {
            end_encoding();
            return;
        }
        next = video_to_start();
        if (!next) {
            end_encoding();
            conversion_complete(true);
            return;
        }
    }
    app.korvane.currently_encoding = true;
    send_video_request_to_worker_queue(*next);
}

void Main::remove_empty_output(const Video& video) {
    const auto& output = video.video_settings.output_path;
    if (!output || !sent_ || sent_->video_uuid != video.uuid || sent_->output_existed) return;
    std::error_code ec;
    if (!fs::is_regular_file(*output, ec) || fs::file_size(*output, ec) != 0 || ec) return;
    if (fs::remove(*output, ec)) log().info("Removed the empty output file the failed command left: " + output->string());
}

bool Main::send_next_video() {
    Korvane& k = app.korvane;
    if (k.currently_encoding) return false;
    if (const auto video = video_to_start()) {
        video->status.running = true;
        if (!send_video_request_to_worker_queue(*video)) return false;
        k.currently_encoding = true;
        prevent_sleep_mode();
        set_convert_button();
        return true;
    }
    k.currently_encoding = false;
    allow_sleep_mode();
    set_convert_button();
    return false;
}

void Main::end_encoding() {
    app.korvane.currently_encoding = false;
    ++runs_ended_;
    if (asking_to_stop_) dialog_service().withdraw(std::string(stop_question));
    allow_sleep_mode();
    video_options->queue->drop_stale_pause();
    video_options->queue->run_after_done();
    video_options->update_queue();
    set_convert_button();
}

void Main::conversion_complete(bool success, const std::string& error_lines) {
    allow_sleep_mode();
    set_convert_button();
    const bool quiet = app.korvane.config && app.korvane.config->disable_complete_message;
    if (!success) {
        if (!quiet)
            tell([details = rich_lines(error_lines)] {
                error_message(t("There was an error during conversion and the queue has stopped"), details, false,
                              t("Error"));
            });
        video_options->update_queue();
        return;
    }
    video_options->show_queue();
    if (!quiet) tell([] { message(t("All queue items have completed"), t("Success")); });
}

void Main::conversion_cancelled(const Video& video) {
    set_convert_button();
    const auto& output = video.video_settings.output_path;
    std::error_code ec;
    if (!output || !fs::exists(*output, ec)) return;
    tell([file = *output] {
        const std::string remove = t("Delete");
        const auto clicked = dialog_service().question({.text = t("Conversion cancelled, delete incomplete file") +
                                                                "\n" + file.string() + "?",
                                                        .title = t("Cancelled"),
                                                        .yes_text = remove,
                                                        .no_text = t("Keep")});
        std::error_code ignored;
        if (clicked == remove) fs::remove(file, ignored);
    });
}

namespace {

const char* convert_icon(bool running) { return running ? "black-x" : "play-round"; }

void show_convert_face(QPushButton& button, bool running, const std::string& icon) {
    button.setText(QString::fromStdString(t(running ? "Cancel" : "Convert") + "  "));
    button.setIcon(QIcon(QString::fromStdString(icon)));
    button.setIconSize(QSize(22, 20));
}

}  // namespace

void Main::set_convert_button() {
    const bool running = app.korvane.currently_encoding;
    if (widgets.convert_button) show_convert_face(*widgets.convert_button, running, get_icon(convert_icon(running)));
}

void Main::hold_convert_button_width() {
    QPushButton* button = widgets.convert_button;
    if (!button) return;
    // The face it has now (the start's own icon) counts too.
    const QString text = button->text();
    const QIcon icon = button->icon();
    const QSize icon_size = button->iconSize();
    int width = button->sizeHint().width();
    for (bool running : {false, true}) {
        show_convert_face(*button, running, get_icon(convert_icon(running)));
        width = std::max(width, button->sizeHint().width());
    }
    button->setText(text);
    button->setIcon(icon);
    button->setIconSize(icon_size);
    button->setMinimumWidth(width);
}

}  // namespace korvane
