#pragma once
// The audio-conversion dialog of an audio row: the codec the track is
// converted to, its quality step or bitrate, and the channel layout it is
// mixed to. "Save" writes the row's record and calls the row's change
// handler once; "Cancel" writes nothing.

#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvane/models/tracks.h"

class QComboBox;
class QLineEdit;

namespace korvane {

class KorvaneApp;

// The layout proposed for a channel count when the source stream names none.
inline constexpr std::array<std::pair<int, std::string_view>, 8> back_channel_list = {{
    {1, "mono"}, {2, "stereo"}, {3, "2.1"}, {4, "3.1"}, {5, "5.0"}, {6, "5.1"}, {7, "6.1"}, {8, "7.1"}}};

// The quality list's last position: the bitrate field instead of a step.
inline constexpr int custom_bitrate_position = 10;

class AudioConversion : public QWidget {
    Q_OBJECT
public:
    // `track_index` is the row's position in the video's audio tracks;
    // `encoders` the codecs offered; `audio_track_update` the row's change
    // handler. `track` finds the row's record when it is asked (rows move);
    // without it the record at `track_index` is taken.
    AudioConversion(KorvaneApp& app, int track_index, std::vector<std::string> encoders,
                    std::function<void()> audio_track_update, std::function<AudioTrack*()> track = {});

    // The quality list changed: only "Custom Bitrate" takes the bitrate field.
    void set_aq();
    // The codec changed: "libopus" is rated by bitrate alone.
    void codec_changed();
    // Writes the record, calls back and closes. A custom bitrate left empty
    // is refused with a message, since a converted track needs a rate.
    void save();

    QComboBox* codec = nullptr;
    QComboBox* quality = nullptr;
    QLineEdit* bitrate = nullptr;
    QComboBox* layout_list = nullptr;

private:
    AudioTrack* record();

    KorvaneApp& app_;
    int track_index_;
    std::function<void()> callback_;
    std::function<AudioTrack*()> track_;
};

}  // namespace korvane
