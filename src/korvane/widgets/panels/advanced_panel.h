#pragma once
// The "Advanced" tab, for now only its two title fields, which the main
// widget reads and writes; the filters and colour overrides keep their
// defaults (no speed, deblock, tone map, frame rate or colour choices here yet).

#include <QWidget>

#include <optional>

#include "korvane/models/video.h"

class QLineEdit;

namespace korvane {

class KorvaneApp;
class VideoOptions;

class AdvancedPanel : public QWidget {
    Q_OBJECT
public:
    AdvancedPanel(VideoOptions* container, KorvaneApp& app);

    QLineEdit* video_title = nullptr;
    QLineEdit* video_track_title = nullptr;

    void new_source() {}
    // False without a loaded video; the titles are gathered by the main widget.
    bool update_settings();
    // From a video's settings, or back to empty titles.
    void reset(const std::optional<VideoSettings>& settings = std::nullopt);
    void hdr_settings() {}

private:
    KorvaneApp& app_;
};

}  // namespace korvane
