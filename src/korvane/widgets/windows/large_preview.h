#pragma once
// The large preview: one frame of the loaded video at the output's size with
// the current video filters, in a window of its own. The main window keeps
// one for its whole life; a click on its small preview renders and shows it.

#include <QLabel>
#include <QPixmap>
#include <QWidget>

#include <chrono>
#include <filesystem>

class QKeyEvent;
class QResizeEvent;

namespace korvane {

class KorvaneApp;
class Main;
class LargePreview;

class ImageLabel : public QLabel {
    Q_OBJECT
public:
    explicit ImageLabel(LargePreview& parent);
    LargePreview& window;
};

class LargePreview : public QWidget {
    Q_OBJECT
public:
    // The child of `main`'s window; it stays a window of its own.
    LargePreview(KorvaneApp& app, Main& main);

    // Renders the current frame with FFmpeg and shows it; a failed run only
    // logs and keeps the picture shown. Needs a loaded video.
    void generate_image();

    KorvaneApp& app;
    Main& main;
    ImageLabel* label = nullptr;
    QPixmap current_image;
    std::filesystem::path last_path;
    // FFmpeg's run is cut off after this long.
    std::chrono::milliseconds time_limit{60000};

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void show_image();
};

// Builds the main window's large preview, owned by the main window and opened
// by a click on its preview image.
LargePreview& attach_large_preview(KorvaneApp& app, Main& main);
// The one attached to that main window, or nullptr.
LargePreview* large_preview_of(Main& main);

}  // namespace korvane
