// The preview image: the key of what the picture depends on, the FFmpeg
// command of one small frame, the thread that runs it and the result shown in
// the preview label.
#include <QCheckBox>
#include <QComboBox>
#include <QPixmap>
#include <QSlider>

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "korvane/base/language.h"
#include "korvane/encoders/common/ffmpeg_assembly.h"
#include "korvane/models/config.h"
#include "korvane/models/picture_time.h"
#include "korvane/probe/vane_tasks.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/main/main_widget.h"
#include "korvane/widgets/thumbnail_creator.h"
#include "tarvik/log_exception.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

// At most 440 pixels wide, the height to match on a multiple of 8. The
// backslash keeps the comma inside the expression; no shell sees it.
constexpr std::string_view small_scale = "scale='min(440\\,iw):-8'";
constexpr std::string_view key_frames_only = "select=eq(pict_type\\,I)";

}  // namespace

double Main::preview_place() const {
    const auto& video = app.korvane.current_video;
    const int position = widgets.thumb_time ? widgets.thumb_time->value() : 1;
    if (!video) return 0;
    // Tenths of the picture, not of the container, which a late subtitle or a
    // longer sound track can stretch; and never past the last frame, after
    // which FFmpeg finds nothing to write.
    return std::min((position - 1) * picture_duration(*video) / 10, video->last_picture_seek());
}

std::string Main::preview_key() {
    const std::optional<Crop> crop = build_crop();
    const std::string crop_text =
        crop ? fmt::format("{},{},{},{},{},{}", crop->top, crop->right, crop->bottom, crop->left, crop->width, crop->height)
             : "none";
    const auto& video = app.korvane.current_video;
    return fmt::format("{}|{}|{}|{}|{}|{}|{}|{}|{}", crop_text, resolution_custom().value_or(""), start_time(),
                       end_time(), video ? video->video_settings.selected_track : 0, remove_hdr() ? 1 : 0,
                       preview_place(), widgets.rotate->currentIndex(), widgets.flip->currentIndex());
}

std::vector<std::string> Main::thumbnail_command() const {
    const auto& video = app.korvane.current_video;
    if (!input_video || !video || !app.korvane.config) return {};
    FilterOptions o = filter_options(video->video_settings);
    // A ten-bit encode of a BT.2020 source gets tone-mapped in its preview,
    // so the picture looks as the encode will on an ordinary screen.
    const auto& record = video->video_settings.video_encoder_settings;
    if (record && record->pix_fmt == "yuv420p10le" && video->color_space().starts_with("bt2020")) o.remove_hdr = true;
    const VideoSettings& s = video->video_settings;
    if (s.resolution_method == "custom" && s.resolution_custom)
        o.custom_filters = "scale=" + *s.resolution_custom + ",setsar=1:1";
    else
        o.custom_filters = std::string(small_scale);
    if (widgets.thumb_key && widgets.thumb_key->isChecked()) o.start_filters = std::string(key_frames_only);
    o.enable_opencl = app.korvane.opencl_support;
    const std::string filters = generate_filters(o);
    const Number start = video->concat ? Number(0) : Number(preview_place());
    return generate_thumbnail_command(*app.korvane.config, source_material(), thumb_file, filters, start,
                                      s.selected_track, app.korvane.opencl_support);
}

void Main::generate_thumbnail() {
    static const auto wrapped = tarvik::log_exception(
        {.log = "korvane", .show_traceback = false, .suppress = true}, "generate_thumbnail", [](Main* self) {
            if (!self->input_video || self->loading_video) return;
            std::vector<std::string> command = self->thumbnail_command();
            if (command.empty()) return;
            if (self->preview_thread_) {
                // The running one is out of date: it ends without a result and this one follows.
                self->preview_thread_->stop();
                self->next_preview_ = std::move(command);
                return;
            }
            self->start_thumbnail(std::move(command));
        });
    wrapped(this);
}

void Main::start_thumbnail(std::vector<std::string> command) {
    std::error_code ignored;
    fs::remove(thumb_file, ignored);
    auto* creator = new ThumbnailCreator(*this, std::move(command));
    preview_thread_ = creator;
    // The thread's lines are always logged; its result counts only while it
    // is the preview waited for.
    connect(creator, &ThumbnailCreator::log_line, this, [this](const QString& text) { emit thread_logging_signal(text); });
    connect(creator, &ThumbnailCreator::status, this, [this, creator](int status) {
        if (creator == preview_thread_) emit thumbnail_complete(status);
    });
    connect(creator, &QThread::finished, this, [this, creator] { preview_finished(creator); });
    creator->start();
}

void Main::preview_finished(ThumbnailCreator* creator) {
    creator->deleteLater();
    if (creator != preview_thread_) return;
    preview_thread_ = nullptr;
    if (!next_preview_) return;
    std::vector<std::string> command = std::move(*next_preview_);
    next_preview_.reset();
    start_thumbnail(std::move(command));
}

void Main::stop_previews() {
    next_preview_.reset();
    if (!preview_thread_) return;
    ThumbnailCreator* creator = preview_thread_;
    preview_thread_ = nullptr;
    creator->stop();
    creator->join();
}

void Main::thumbnail_generated(int status) {
    static const auto wrapped = tarvik::log_exception(
        {.log = "korvane", .show_traceback = false, .suppress = true}, "thumbnail_generated", [](Main* self, int s) {
            if (s == 2) {
                // For the rest of the run: this FFmpeg cannot map OpenCL frames.
                self->app.korvane.opencl_support = false;
                self->generate_thumbnail();
                return;
            }
            if (s == 0 || !fs::exists(self->thumb_file)) {
                self->widgets.preview->setText(QString::fromStdString(t("Error Updating Thumbnail")));
                return;
            }
            const QPixmap image(QString::fromStdString(self->thumb_file.string()));
            if (image.isNull()) {
                self->widgets.preview->setText(QString::fromStdString(t("Error Updating Thumbnail")));
                return;
            }
            self->widgets.preview->setPixmap(image.scaled(420, 260, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        });
    wrapped(this, status);
}

}  // namespace korvane
