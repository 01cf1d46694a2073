#pragma once
// The "Audio" tab: one row per output audio track record of the current
// video. The rows edit their records in place (kept or dropped, title,
// language, conversion, dispositions, extra copies, output order); the
// command builders read the records. A loaded source or a chosen profile
// rebuilds the records from the probed streams and the profile's audio rules.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvane/models/profile.h"
#include "korvane/models/tracks.h"
#include "korvane/widgets/panels/track_rows.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace korvane {

class AudioConversion;
class AudioList;
class KorvaneApp;
class VideoOptions;

// One audio row, bound to the record at position `index` of the video's audio tracks.
class Audio : public TrackRowOf<AudioTrack> {
    Q_OBJECT
public:
    Audio(KorvaneApp& app, AudioList* parent, int index, bool disabled_dup);
    ~Audio() override;

    // The change handler: title and language into the record, then (unless
    // the row is being built) the buttons' look and the main window's refresh.
    void page_update() override;

    std::string title() const;
    // Empty for "No Language Set", else the bibliographic code of the chosen language.
    std::string language() const;
    // Sets each given value that is not empty, then runs the change handler.
    void update_track(const std::optional<std::string>& conversion, const std::optional<std::string>& bitrate,
                      const std::optional<std::string>& downmix);
    void dup_me();
    void del_me();
    void show_conversions();
    // The duplicate button for the current encoder: off (and, on a source track, hidden) when refused.
    void allow_duplicate(bool allowed);
    bool is_copy() const { return copy_; }

    struct Widgets : TrackRowWidgets {
        QLabel* track_info = nullptr;
        QLabel* title_label = nullptr;
        QLineEdit* title = nullptr;
        QPushButton* conversion = nullptr;
        QComboBox* language = nullptr;
        QPushButton* dup_button = nullptr;  // source tracks
        QPushButton* delete_button = nullptr;  // copies
    } widgets;
    std::unique_ptr<AudioConversion> conversion_widget;

protected:
    // A closed row (the list takes it out) closes its dialogs; the disposition dialog lets go of it.
    void closeEvent(QCloseEvent* event) override;
    // The conversion button names the chosen codec; it and the dispositions button are marked while set.
    void update_look() override;

private:
    AudioList* audio_list_;
    bool copy_;
};

class AudioList : public TrackList {
    Q_OBJECT
public:
    AudioList(VideoOptions* container, QWidget* parent, KorvaneApp& app);

    // Records and rows afresh from the probed audio streams.
    void new_source() override;
    // The profile's audio rules: which source tracks stay, their conversions
    // and, unless `og_only`, the further copies of a track a second rule takes.
    void apply_profile_settings(const Profile& profile, const ordered_json& original_tracks, bool og_only);
    // After an encoder change: duplication only where the encoder allows it.
    void allowed_formats();
    // Rows for the records the current video already has.
    void reload();
    void enable_all();
    void disable_all();

    // A copy of the row's record and a row for it, last.
    void duplicate(Audio& row);
    // The copy's record and row go; later rows keep their own records.
    void remove(Audio& row);
    // Whether the encoder chosen now takes only the source's own tracks (the
    // standalone hardware tools): its plug-in record says so.
    bool hardware_tool() const;
    std::vector<Audio*> audio_rows() const { return rows<Audio>(); }

protected:
    void swap_records(std::size_t a, std::size_t b) override;

private:
    Audio* add_row(int index);
};

}  // namespace korvane
