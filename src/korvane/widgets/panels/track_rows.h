#pragma once
// What the audio and subtitle tabs share: a row bound to one track record of
// the current video by its position in the video's track list, and the list
// that moves records together with their rows. A row shows the record's
// source index and output number, keeps its move buttons, its "kept" box and
// its dispositions dialog; what else it edits belongs to the tab's own row.

#include <QTabWidget>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "korvane/models/record.h"
#include "korvane/models/tessel.h"
#include "korvane/widgets/common/track_row.h"
#include "korvane/widgets/common/vane_list.h"

class QCheckBox;
class QCloseEvent;
class QGridLayout;
class QLabel;
class QLayout;
class QPushButton;

namespace korvane {

struct AudioTrack;
class Disposition;
class KorvaneApp;
class MainPage;
struct SubtitleTrack;
class TrackList;
class VideoOptions;

// The look of a row's button while what it opens is set.
inline constexpr const char* marked_button = "border-color: #0055ff";

// The widgets every track row has; each row's own Widgets add the rest.
struct TrackRowWidgets {
    QPushButton* up_button = nullptr;
    QPushButton* down_button = nullptr;
    QLabel* track_number = nullptr;
    QPushButton* dispositions = nullptr;
    QCheckBox* enable_check = nullptr;  // none on an audio copy
};

class TrackRow : public QTabWidget, public ListRow, public TrackRowLink {
    Q_OBJECT
public:
    ~TrackRow() override;

    void set_first(bool first) override;
    void set_last(bool last) override;
    QWidget* row_widget() override { return this; }
    int track_position() const override { return index; }
    // Unless the row is being built: the buttons' look and the main window's refresh.
    void page_update() override;

    // The position of the bound record in the video's track list; -1 once it is gone.
    int index;
    bool first = false;
    bool last = false;
    bool loading = true;
    std::unique_ptr<Disposition> disposition_widget;

protected:
    // `parts` is the row's own Widgets, filled by the builders below.
    TrackRow(KorvaneApp& app, TrackList* list, int index, TrackRowWidgets& parts, const char* object_name);

    // The row's grid with the move buttons and the track number in its first two columns.
    QGridLayout* start_grid();
    // A borderless 20-pixel button with the theme's icon.
    QPushButton* icon_button(const char* name);
    // The "Dispositions" button, which shows the row's dialog.
    QPushButton* dispositions_button();
    // The row's dispositions dialog, named "<track_name> <index>"; then the
    // look, and the row is built. The dialog runs the change handler once.
    void finish(const std::string& track_name, bool audio);
    // The record's number and flags into the row's buttons and label.
    virtual void update_look() = 0;
    virtual void show_number() = 0;
    // A closed row (the list takes it out) closes its dispositions dialog, which lets go of it.
    void closeEvent(QCloseEvent* event) override;

    KorvaneApp& app_;
    TrackList* list_;
    TrackRowWidgets& parts_;
};

// A track row bound to a record of type `Track` (AudioTrack or SubtitleTrack).
template <class Track>
class TrackRowOf : public TrackRow {
public:
    using TrackRow::TrackRow;

    // The bound record; nullptr once it is gone.
    Track* track() const;
    // The bound record, or a blank one once it is gone: what a row is built from.
    const Track& record_or_blank() const;
    // The record's output number; the row shows it.
    void set_outdex(int outdex) override;
    // The record's flag; false once the record is gone.
    bool enabled() const override;
    // The "kept" box into the record's flag, then the list's numbers again.
    void update_enable();

protected:
    void show_number() override;
    // The dispositions button marked while any flag is set.
    void update_look() override;
};

extern template class TrackRowOf<AudioTrack>;
extern template class TrackRowOf<SubtitleTrack>;

// The list of a track tab: its rows' records move with them.
class TrackList : public VaneList {
    Q_OBJECT
public:
    TrackList(VideoOptions* container, QWidget* parent, KorvaneApp& app, std::string_view list_name,
              QLayout* top_row_layout = nullptr);

    KorvaneApp& app;
    MainPage& main;

    void move_up(ListRow* row) override;
    void move_down(ListRow* row) override;

protected:
    // Swaps the records at two positions of the video's track list, when it holds both.
    virtual void swap_records(std::size_t a, std::size_t b) = 0;
    // Each row bound again to the record at its own position.
    void rebind();

private:
    void move(ListRow* row, int step);
};

}  // namespace korvane
