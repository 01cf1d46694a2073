#pragma once
// The "Subtitles" tab, for now a plain list: one output track per subtitle
// stream of the source, all ticked and none burned in; shown, not edited
// (no language rules, burn-in, extraction or dispositions here yet).

#include <QWidget>

#include <vector>

#include "korvane/models/tracks.h"

class QListWidget;

namespace korvane {

class KorvaneApp;
class VideoOptions;

class SubtitleList : public QWidget {
    Q_OBJECT
public:
    SubtitleList(VideoOptions* container, KorvaneApp& app);

    // The current video's subtitle records afresh, one per probed subtitle stream.
    void new_source();
    // The records are written as they change: nothing to gather.
    void get_settings() {}
    void reload(const std::vector<SubtitleTrack>& original_tracks);
    // Numbers the enabled tracks after the enabled audio tracks.
    void refresh();
    void remove_all();

    QListWidget* rows = nullptr;

private:
    void show_rows();

    KorvaneApp& app_;
};

}  // namespace korvane
