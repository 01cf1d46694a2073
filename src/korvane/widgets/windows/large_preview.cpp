/*
 * Renders one frame of the loaded video through FFmpeg into a picture file and shows it, scaled,
 * in a separate window. A hook object filters mouse presses on the main window's small preview; a
 * press calls generate_image and then opens the window. current_image keeps the full-size picture,
 * and show_image derives the displayed one from it on each resize. last_path names the file behind
 * the shown picture, so the next successful rendering can delete it.
 */
#include "korvane/widgets/windows/large_preview.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QCheckBox>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <memory>

#include "korvane/base/language.h"
#include "korvane/base/log.h"
#include "korvane/base/work_folder.h"
#include "korvane/encoders/common/ffmpeg_assembly.h"
#include "korvane/models/config.h"
#include "korvane/models/random_source.h"
#include "korvane/probe/vane.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/guarded.h"
#include "korvane/widgets/main/main_widget.h"
#include "korvane/widgets/resources.h"
#include "korvane/widgets/window_place.h"
#include "tarvik/log.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

// Owns the window for the main window and turns a click on the small
// preview into a rendering. The window is the main window's child (its Qt
// parent, a window of its own), deleted with this hook before it.
class LargePreviewHook : public QObject {
public:
    LargePreviewHook(KorvaneApp& app, Main& main)
        : QObject(&main), main_(main), window(std::make_unique<LargePreview>(app, main)) {
        if (main.widgets.preview) main.widgets.preview->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The visibility test keeps further clicks from rendering again while the window is open.
        if (event->type() == QEvent::MouseButtonPress && watched == main_.widgets.preview && main_.initialized &&
            main_.app.korvane.current_video && !window->isVisible()) {
            guarded("large_preview", [this] {
                // A failed rendering returns normally, so the window still opens with the last
                // good picture, or the cover if there has been none.
                window->generate_image();
                open_over(*window, main_);
            });
        }
        // Returning false lets the click go on to the preview's own handling.
        return false;
    }

    Main& main_;
    std::unique_ptr<LargePreview> window;
};

}  // namespace

ImageLabel::ImageLabel(LargePreview& parent) : QLabel(&parent), window(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
}

LargePreview::LargePreview(KorvaneApp& app, Main& main) : QWidget(main.window(), Qt::Window), app(app), main(main) {
    setWindowTitle(QString::fromStdString(t("Preview - Press Q to Exit")));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The limits also bound the resize in generate_image: on a 1920x1080 screen a 3840x2160 frame
    // gets a 1920x1080 window with the picture scaled down, and a 200x100 frame a 400x400 one.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) setMaximumSize(screen->size());
    setMinimumSize(400, 400);
    // Has to exist before show_image runs, which uses the label without a check.
    label = new ImageLabel(*this);
    try {
        const std::string theme = app.korvane.config ? app.korvane.config->theme : std::string();
        current_image = QPixmap(QString::fromStdString(get_icon("rezu-cover", theme)));
    } catch (const std::exception& e) {
        log().warning(e.what());
    }
    show_image();
}

void LargePreview::generate_image() {
    const auto video = app.korvane.current_video;
    if (!video || !app.korvane.config) return;
    // A copy, so the HDR change below does not reach the video's own settings.
    VideoSettings settings = video->video_settings;
    if (!settings.video_encoder_settings) return;
    const Config& config = *app.korvane.config;
    // Tone-mapped for a 10-bit output of an HDR source, as the output will look (this picture only).
    if (settings.video_encoder_settings->pix_fmt == "yuv420p10le" && video->color_space().starts_with("bt2020"))
        settings.remove_hdr = true;

    FilterOptions options = filter_options(settings);
    options.enable_opencl = app.korvane.opencl_support;
    // Keeps only I-frames. The filter receives "\," because a bare comma would end the filter in
    // FFmpeg's syntax.
    if (main.widgets.thumb_key && main.widgets.thumb_key->isChecked()) options.start_filters = "select=eq(pict_type\\,I)";
    options.scale = video->scale();
    const std::string filters = generate_filters(options);

    // Named so that the close clean-up knows it, should this window not remove it.
    const fs::path output = config.work_path / (std::string(large_preview_head) +
                                                random_hex(system_random(), large_preview_digits) +
                                                std::string(large_preview_tail));
    // The small preview's place, so both show the same frame.
    const Number start = video->concat ? Number(0) : Number(main.preview_place());
    const auto command = generate_thumbnail_command(config.ffmpeg.value_or(fs::path("ffmpeg")), main.source_material(),
                                                    output, filters, start, settings.selected_track,
                                                    app.korvane.opencl_support);
    log().info(fmt::format("Generating large thumbnail: {}", command));
    ExecuteResult result;
    try {
        result = execute(command, std::nullopt, time_limit);
    } catch (const VaneError& e) {
        log().warning(std::string("Could not generate large thumbnail: ") + e.what());
        return;
    }
    if (result.returncode > 0) {
        log().warning("Could not generate large thumbnail: " + result.out + " |----| " + result.err);
        return;
    }
    // Exit code 0 alone is not taken as success: a missing or unreadable file gives a null pixmap
    // and leaves the shown picture and last_path untouched.
    const QPixmap image(QString::fromStdString(output.string()));
    if (image.isNull()) {
        log().warning("Could not generate large thumbnail: " + result.out + " |----| " + result.err);
        return;
    }
    current_image = image;
    // Done only once the new picture has loaded. A file that cannot be deleted is logged and then
    // forgotten, as last_path moves on.
    if (!last_path.empty()) {
        std::error_code ec;
        fs::remove(last_path, ec);
        if (ec) log().warning("Could not delete last large preview " + last_path.string());
    }
    last_path = output;
    // Needed besides the resize below: if the window already has the new size, no resize event
    // follows and the old picture would stay.
    show_image();
    resize(current_image.width(), current_image.height());
}

void LargePreview::show_image() {
    label->resize(width(), height());
    if (current_image.isNull()) return;
    // Scaling starts from the full-size picture each time, so repeated resizing does not add up
    // losses.
    label->setPixmap(current_image.scaled(width(), height(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void LargePreview::keyPressEvent(QKeyEvent* event) {
    // Hides instead of closing; the window and its picture stay for the next click.
    if (event->key() == Qt::Key_Q) hide();
    QWidget::keyPressEvent(event);
}

void LargePreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    show_image();
}

// Calling this again for the same main window returns the existing preview. A new hook is not
// leaked: the main window owns it as its Qt parent.
LargePreview& attach_large_preview(KorvaneApp& app, Main& main) {
    if (LargePreview* existing = large_preview_of(main)) return *existing;
    return *(new LargePreviewHook(app, main))->window;
}

LargePreview* large_preview_of(Main& main) {
    // The hook class has no Q_OBJECT macro, so qobject_cast is not available and dynamic_cast
    // finds it among the direct children.
    for (QObject* child : main.children())
        if (auto* hook = dynamic_cast<LargePreviewHook*>(child)) return hook->window.get();
    return nullptr;
}

}  // namespace korvane
