#pragma once
// The base of the panels that show a vertical, scrollable list of rows: the
// audio and subtitle tabs, the queue tab and the profile editor's audio
// rules. It owns the ordered rows, lays them out in a scroll area, gives each
// its output number and its first/last flags after every change, sizes the
// scrolled content to the rows, and then calls the hooks its user set (the
// main window's refresh, the tab container's collection of the settings).
// It also builds the move column of a list whose rows the user reorders (the
// tabs' and the queue's; the profile's audio rules have none). What a row
// shows, which record it edits and where its numbers start belong to the
// subclass.

#include <QWidget>

#include <functional>
#include <string_view>
#include <vector>

class QLayout;
class QPushButton;
class QResizeEvent;
class QScrollArea;
class QVBoxLayout;

namespace korvane {

struct Korvane;

// What every row of a VaneList offers besides being a widget.
class ListRow {
public:
    virtual ~ListRow() = default;
    // The row is (or is no longer) the first / the last: track rows disable
    // their move-up / move-down button while it is. Nothing for a row that cannot move.
    virtual void set_first(bool) {}
    virtual void set_last(bool) {}
    // The row's output number; track rows write it into their record's
    // `outdex`. Nothing for a row that is not an output's track.
    virtual void set_outdex(int) {}
    // Whether the row counts in the output.
    virtual bool enabled() const = 0;
    // The row itself, as the widget the list lays out. The list closes it
    // (QWidget::close) when it takes it out, then destroys it; a row that
    // holds more releases it in its closeEvent.
    virtual QWidget* row_widget() = 0;
};

// What a list asks of the windows around it after a change. The list's user
// sets them (the tab container for its tabs); unset ones are skipped.
struct VaneListHooks {
    std::function<void()> page_update;   // the main window's refresh, without a new preview image
    std::function<void()> get_settings;  // the collection of the settings, while a video is loaded
};

class VaneList : public QWidget {
    Q_OBJECT
public:
    // The outer layout holds `top_row_layout` (taken over) or, without one, a
    // header with the translated `list_name`; then the scroll area. `state`
    // says whether a video is loaded.
    VaneList(const Korvane& state, QWidget* parent, std::string_view list_name, QLayout* top_row_layout = nullptr,
             VaneListHooks hooks = {});
    ~VaneList() override;

    const Korvane& state;
    VaneListHooks hooks;
    QVBoxLayout* inner_layout = nullptr;  // none until the first _new_source
    QWidget* inner_widget = nullptr;
    QScrollArea* scroll_area = nullptr;
    // The rows in their shown order. Subclasses fill and replace it; a row
    // the base takes out of it is closed and destroyed.
    std::vector<ListRow*> tracks;

    // Rebuild the rows for a newly loaded source or queue; nothing for a list
    // that follows neither.
    virtual void new_source() {}

    // Lays the rows out (lay_out), then refreshes the main window when
    // `update` is set and collects the settings when a video is loaded.
    // Nothing before the first _new_source.
    virtual void reorder(bool update = true, int height = 66);
    // One place towards the start / the end, then reorder; nothing at either end.
    virtual void move_up(ListRow* row);
    virtual void move_down(ListRow* row);
    // Takes the row out, closes and destroys it, then reorder.
    void remove_track(ListRow* row);
    // Takes every row out and closes it, in order or from the last to the
    // first; no renumbering, no refresh, no record touched.
    void remove_all(bool last_first = false);
    // reorder without the main window's refresh.
    void refresh();
    // The rows that count in the output.
    int length() const;

    // A row's move column, for the first cell of its grid: `up` over `down`
    // without a gap, each 20 pixels wide and moving `row` one place in this list.
    QVBoxLayout* move_column(ListRow& row, QPushButton* up, QPushButton* down);

    // The rows as the subclass's own row type.
    template <class Row>
    std::vector<Row*> rows() const {
        std::vector<Row*> out;
        for (ListRow* row : tracks) out.push_back(static_cast<Row*>(row));
        return out;
    }

protected:
    // Replaces the scrolled content with a fresh inner widget holding the
    // rows of `tracks` in order, then reorder; with `then_reorder` off (a list that only
    // shows new states of rows whose order cannot have changed) the rows are
    // only laid out, numbered and sized, as every reorder does first.
    // Rows are destroyed later, not here, since this often runs inside the
    // handler of a button that an old row holds.
    void _new_source(bool then_reorder = true);
    // What every reorder does before it tells anyone: the rows back into the
    // layout in the order of `tracks`, their numbers and first/last flags, and
    // the content's height (`height` per row, 30 more for 4 rows or fewer).
    // Nothing before the first _new_source.
    void lay_out(int height = 66);
    // The output number of the first enabled row.
    virtual int first_outdex() const { return 1; }
    // Takes the row out of `tracks`, closes it and destroys it later, without
    // a reorder; false when the list does not hold it.
    bool take_out(ListRow* row);
    // The fresh inner widget, already in the scroll area, for rows to be
    // built on before _new_source lays them out: a row born under its final
    // parent takes the list's style once, instead of again for each of its
    // widgets when it is moved in.
    QWidget* new_inner_widget();
    // The same for a list whose old rows are already taken out: the inner
    // widget it has, kept where it is, so that taking it out of the window
    // does not style its widgets once more on their way to being destroyed;
    // a fresh one when it has none.
    QWidget* reuse_inner_widget();
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit_width();
    bool inner_ready_ = false;
    // Out of the layout, closed, destroyed once the current handler has returned.
    void discard(ListRow* row);
};

}  // namespace korvane
