#pragma once
// The "Audio" tab, for now a plain list: one output track per audio stream of
// the source, ticked by the profile's audio rules; the tracks are shown, not
// edited (no reordering, conversion, copies or dispositions here yet).

#include <QWidget>

#include <string>
#include <vector>

#include "korvane/models/profile.h"
#include "korvane/models/tracks.h"

class QListWidget;

namespace korvane {

class KorvaneApp;
class VideoOptions;

class AudioList : public QWidget {
    Q_OBJECT
public:
    AudioList(VideoOptions* container, KorvaneApp& app);

    // The current video's audio records afresh: one per probed audio stream, all ticked.
    void new_source(const std::vector<std::string>& codecs);
    // Ticks the tracks the profile's audio rules pick, with the rule's conversion.
    void apply_profile_settings(const Profile& profile, const ordered_json& original_tracks,
                                const std::vector<std::string>& audio_formats, bool og_only);
    // The records are written as they change: nothing to gather.
    void update_audio_settings() {}
    void allowed_formats(const std::vector<std::string>& formats) { (void)formats; }
    // One row per audio record already stored in the current video.
    void reload(const std::vector<AudioTrack>& original_tracks, const std::vector<std::string>& audio_formats);
    // Numbers the enabled tracks from 1 in list order.
    void refresh();
    // Removes the rows; the video's records stay.
    void remove_all();

    QListWidget* rows = nullptr;

private:
    void show_rows();

    KorvaneApp& app_;
};

}  // namespace korvane
