#pragma once
// The "Subtitles" tab: one row per subtitle track record of the current
// video. A row keeps ("Preserve") or drops its track, burns it into the
// picture instead of copying it (one track at most), sets its language and
// dispositions, moves it, and extracts a text subtitle to an SRT file beside
// the output. A loaded source or a chosen profile rebuilds the records and
// preselects them by the profile's subtitle choices.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "korvane/models/tracks.h"
#include "korvane/widgets/panels/track_rows.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QMovie;
class QPushButton;

namespace korvane {

class KorvaneApp;
class MainPage;
class SubtitleList;
class VideoOptions;

class Subtitle : public TrackRowOf<SubtitleTrack> {
    Q_OBJECT
public:
    Subtitle(KorvaneApp& app, SubtitleList* parent, int index, bool enabled);
    ~Subtitle() override;

    // The bibliographic code of the chosen language.
    std::string language() const;
    bool burn_in() const;
    void update_burn_in();
    void update_language();
    void extract();
    void extraction_complete();

    bool updating_burn = true;
    struct Widgets : TrackRowWidgets {
        QLabel* name = nullptr;
        QPushButton* extract = nullptr;  // text subtitles
        QLabel* loading_label = nullptr;  // text subtitles
        QCheckBox* burn_in = nullptr;
        QComboBox* language = nullptr;
    } widgets;
    QMovie* movie = nullptr;

signals:
    // The extraction this row started has ended, whatever its outcome.
    void extract_completed_signal();

private:
    SubtitleList* subtitle_list_;
};

// Where a row's Extract button starts the SRT extraction of a source stream:
// the application, the main widget, the stream index and the row whose
// `extract_completed_signal` the extraction emits once it has ended.
using SrtExtractionStart = std::function<void(KorvaneApp& app, MainPage& main, int index, Subtitle& row)>;

class SubtitleList : public TrackList {
    Q_OBJECT
public:
    SubtitleList(VideoOptions* container, QWidget* parent, KorvaneApp& app);

    // Whether a track has been selected during the current preselection.
    bool _first_selected = false;
    QPushButton* unselect_all = nullptr;
    QPushButton* preserve_all = nullptr;
    // The extraction the rows start; tests put their own here.
    SrtExtractionStart start_extraction;

    // Records and rows afresh from the probed subtitle streams, preselected,
    // and the profile's automatic burn-in.
    void new_source() override;
    // Rows for the records the current video already has.
    void reload();
    // Ticks ("Preserve All") or unticks ("Unselect All") every row's "Preserve".
    void select_all(bool select);
    // The profile's preselection test for a probed stream's language tag, or
    // a row's chosen language.
    bool lang_match(const ordered_json& stream, bool ignore_first = false);
    bool lang_match(const Subtitle& row, bool ignore_first = false);
    std::vector<Subtitle*> subtitle_rows() const { return rows<Subtitle>(); }

protected:
    void swap_records(std::size_t a, std::size_t b) override;
    // Subtitle tracks follow the output's audio tracks: after the enabled audio records.
    int first_outdex() const override;

private:
    bool language_match(const std::string& language, bool ignore_first);
};

}  // namespace korvane
