#pragma once
// The disposition dialog of an audio or subtitle row: the track's default and
// forced flags and at most one further FFmpeg disposition flag. It writes the
// record's `dispositions` on "Set" and leaves flags it does not list alone.
// One per row, built with it, shown and hidden any number of times.

#include <QWidget>

#include <array>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "korvane/models/record.h"

class QButtonGroup;
class QCheckBox;
class QRadioButton;
class QShowEvent;

namespace korvane {

class KorvaneApp;
class TrackRowLink;

inline constexpr std::array<std::string_view, 4> audio_disposition_options = {"dub", "original", "comment",
                                                                             "visual_impaired"};
inline constexpr std::array<std::string_view, 6> subtitle_disposition_options = {
    "dub", "original", "comment", "lyrics", "karaoke", "hearing_impaired"};

class Disposition : public QWidget {
    Q_OBJECT
public:
    // `track_name` heads the window; `audio` picks the track list and the extra flags.
    Disposition(KorvaneApp& app, TrackRowLink& parent, std::string track_name, int track_index, bool audio);

    // The dispositions of the row's record, looked up by its current position; nullptr when gone.
    FlagMap* get_track();
    // Writes the boxes and the chosen extra flag, runs the row's change handler and hides.
    void set_dispositions();
    // Lets go of the row, which is going, and closes the window. Not a
    // closeEvent: closed from its title bar, the dialog only hides, and the
    // row shows it again.
    bool release_and_close();

    std::span<const std::string_view> extra_flags() const;

    QCheckBox* default_box = nullptr;
    QCheckBox* forced_box = nullptr;
    QRadioButton* no_extra = nullptr;
    std::map<std::string, QRadioButton*, std::less<>> extras;

protected:
    // Each time it is shown (not when the window system merely maps it
    // again): the extra flags from the record; the default and forced boxes
    // keep their state.
    void showEvent(QShowEvent* event) override;

private:
    void select_extras_from(const FlagMap& flags);

    KorvaneApp& app_;
    TrackRowLink* parent_;
    std::string track_name_;
    int track_index_;
    bool audio_;
    QButtonGroup* group_ = nullptr;
};

}  // namespace korvane
