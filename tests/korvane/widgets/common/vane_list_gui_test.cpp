/*
 * Drives korvane::VaneList through a small subclass and checks how it numbers, flags, sizes, moves
 * and drops its rows. A test puts Row objects into tracks, mostly through fill(), and new_source()
 * has the base build the inner widget and call the rows' setters. The rows store what they are
 * told and List counts the two callbacks, so a test acts on the list and then compares these
 * records. The list does not react before the first new_source(). The application object is
 * shared, and its current_video decides whether settings are collected, so the fixture clears it
 * around each test.
 */
#include "korvane/widgets/common/vane_list.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/qt_app.h"

namespace {

// A row that notes what the list tells it; its button removes it, as a track
// row's delete button does.
class Row : public QWidget, public korvane::ListRow {
public:
    // The row starts without a parent; being laid out puts it under the list's inner widget, which
    // then owns it and deletes it.
    Row(korvane::VaneList* list, bool enabled) : is_enabled(enabled) {
        button = new QPushButton("x", this);
        // The row is the connection's context object, so the connection ends with the row. The
        // list is held as a plain pointer and has to outlive the clicks.
        QObject::connect(button, &QPushButton::clicked, this, [this, list] { list->remove_track(this); });
    }
    void set_first(bool f) override { first = f; }
    void set_last(bool l) override { last = l; }
    void set_outdex(int o) override { outdex = o; }
    bool enabled() const override { return is_enabled; }
    QWidget* row_widget() override { return this; }
    // Removing a row closes it first and deletes it later, and this is where a test sees the
    // close. The event still goes on to QWidget for its normal handling.
    void closeEvent(QCloseEvent* event) override {
        *closed = true;
        QWidget::closeEvent(event);
    }

    bool is_enabled;
    // No numbering used here reaches -99, so a row that still has it has not been numbered yet.
    int outdex = -99;
    bool first = false;
    bool last = false;
    // Held by a shared pointer so that a test can keep a copy and read the flag even after the row
    // is deleted.
    std::shared_ptr<bool> closed = std::make_shared<bool>(false);
    QPushButton* button = nullptr;
};

class List : public korvane::VaneList {
public:
    // The first callback counts page updates, the second counts requests to collect the settings.
    // Both write to members that are initialised after the base constructor has returned, so the
    // counts hold for calls made from then on.
    explicit List(std::string_view name = "Audio Tracks", QLayout* top_row = nullptr)
        : VaneList(kvtest::korvane_app().korvane, nullptr, name, top_row,
                   {[this] { ++page_updates; }, [this] { ++settings; }}) {}

    // With then_reorder true the callbacks are run after the layout; with false the rows are laid
    // out, numbered and sized but neither callback is called.
    void new_source() override { _new_source(then_reorder); }
    // The number of the first enabled row. A disabled row in front of it gets one less: from 3,
    // the rows {off, on} become 2 and 3.
    int first_outdex() const override { return start; }
    bool then_reorder = true;
    int start = 1;
    // Rows for these enabled flags, then laid out as a subclass does.
    void fill(const std::vector<bool>& enabled) {
        // Appends to whatever tracks holds. The rows have to be in place before new_source(),
        // which lays out tracks as it stands at that moment.
        for (bool e : enabled) tracks.push_back(new Row(this, e));
        new_source();
    }
    std::vector<Row*> shown() const { return rows<Row>(); }
    std::vector<int> outdexes() const {
        std::vector<int> out;
        for (Row* r : shown()) out.push_back(r->outdex);
        return out;
    }
    // The inner layout's items: each row's widget in order, then one stretch.
    bool laid_out_in_order() const {
        // The count is compared first, so that itemAt() below is not asked for an index past the
        // end, where it gives null. Two rows need three items.
        if (inner_layout->count() != static_cast<int>(tracks.size()) + 1) return false;
        for (size_t i = 0; i < tracks.size(); ++i)
            if (inner_layout->itemAt(static_cast<int>(i))->widget() != tracks[i]->row_widget()) return false;
        // spacerItem() is null for a widget or a nested layout, so just a stretch or another
        // spacer passes as the last item.
        return inner_layout->itemAt(inner_layout->count() - 1)->spacerItem() != nullptr;
    }

    int page_updates = 0;
    int settings = 0;
};

// Carries out the pending deleteLater() requests at once. The tests run no event loop of their
// own, so a removed widget stays until this call and can be looked at before and after it.
void run_deferred_deletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class RowList : public ::testing::Test {
protected:
    // The application outlives each test, so a video left by another test would change which
    // callbacks run.
    void SetUp() override { app.korvane.current_video.reset(); }
    void TearDown() override { app.korvane.current_video.reset(); }

    // A loaded video with audio tracks of these enabled flags.
    void load_video(const std::vector<bool>& audio) {
        // An empty list of flags still makes a loaded video, one without audio tracks, which is
        // enough where a test needs the settings to be collected.
        auto v = std::make_shared<korvane::Video>();
        for (bool e : audio) {
            korvane::AudioTrack a;
            a.enabled = e;
            v->audio_tracks.push_back(a);
        }
        app.korvane.current_video = v;
    }

    // A reference and not a copy, so that a video set here is the one the list sees.
    korvane::KorvaneApp& app = kvtest::korvane_app();
};

}  // namespace

// A row's number is the first number minus one, plus the enabled rows up to and including it. From
// 1, the rows {on, off, on, on} get 1, 1, 2, 3: the disabled row repeats the number before it. The
// inner height is the row count times the row height, with 30 added for the short lists: 4 * 66 +
// 30 = 294, but 5 * 66 = 330 for five rows.
TEST_F(RowList, NumbersFlagsAndSizesTheRows) {
    const bool E = true, D = false;
    struct Case {
        // Names the case in failure messages; the list under test does not get it.
        std::string list;
        int start;  // the subclass's first number
        std::vector<bool> rows;
        std::optional<std::vector<bool>> audio;  // the loaded video's audio tracks; none: no video
        int height;
        std::vector<int> outdex;
        int inner_height;
    };
    const std::vector<Case> cases = {
        {"audio tab", 1, {}, std::nullopt, 66, {}, 30},
        {"audio tab", 1, {E}, std::nullopt, 66, {1}, 96},
        {"audio tab", 1, {E, D, E, E}, std::nullopt, 66, {1, 1, 2, 3}, 294},
        {"audio tab", 1, {D, E}, std::nullopt, 66, {0, 1}, 162},
        {"audio tab", 1, {E, E}, std::vector<bool>{E, E}, 66, {1, 2}, 162},  // the base counts no audio of its own
        {"queue", 1, {E, E, E, E, E}, std::nullopt, 66, {1, 2, 3, 4, 5}, 330},
        {"subtitle tab", 3, {E, D, E, E}, std::vector<bool>{E, E}, 66, {3, 3, 4, 5}, 294},
        {"subtitle tab", 3, {D, E}, std::vector<bool>{E, E}, 66, {2, 3}, 162},  // a disabled first row: start - 1
        {"profile rules", 1, {E, E}, std::nullopt, 126, {1, 2}, 282},  // the profile editor's rules
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list + " from " + std::to_string(c.start) + " " + ::testing::PrintToString(c.rows));
        // A case without a video has to clear the one that an earlier case loaded.
        if (c.audio) load_video(*c.audio);
        else app.korvane.current_video.reset();
        List list;
        list.start = c.start;
        list.fill(c.rows);
        // fill() already lays the rows out at a height of 66, so just the case with another height
        // needs this second pass: 2 * 126 + 30 = 282.
        if (c.height != 66) list.reorder(true, c.height);
        EXPECT_EQ(list.outdexes(), c.outdex);
        EXPECT_EQ(list.inner_widget->height(), c.inner_height);
        EXPECT_TRUE(list.laid_out_in_order());
        const auto rows = list.shown();
        for (size_t i = 0; i < rows.size(); ++i) {
            // A lone row is first and last at once: with i = 0 and a size of 1 both comparisons
            // hold.
            EXPECT_EQ(rows[i]->first, i == 0) << i;
            EXPECT_EQ(rows[i]->last, i + 1 == rows.size()) << i;
        }
        // length() counts the enabled rows and not the widgets, so {on, off, on, on} gives 3.
        EXPECT_EQ(list.length(), static_cast<int>(std::count(c.rows.begin(), c.rows.end(), true)));
    }
}

// reorder() asks for a page update with or without a video, refresh() does not ask for one; both
// collect the settings if a video is loaded.
TEST_F(RowList, RefreshesTheMainWindowAndCollectsTheSettings) {
    struct Case {
        const char* label;
        bool video;
        bool refresh;  // refresh() instead of reorder()
        int page_updates;
        int settings;
    };
    const std::vector<Case> cases = {
        {"reorder, no video", false, false, 1, 0},
        {"reorder, video", true, false, 1, 1},
        {"refresh, no video", false, true, 0, 0},
        {"refresh, video", true, true, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.video) load_video({});
        else app.korvane.current_video.reset();
        List list;
        // Nothing before the rows are first laid out.
        list.tracks.push_back(new Row(&list, true));
        c.refresh ? list.refresh() : list.reorder();
        // The row is in tracks but has not been laid out, so it keeps its starting number and
        // neither callback runs.
        EXPECT_EQ(list.page_updates + list.settings, 0);
        EXPECT_EQ(list.shown()[0]->outdex, -99);
        list.new_source();
        // new_source() has run the callbacks itself, so the counts go back to zero to show the
        // next call alone.
        list.page_updates = list.settings = 0;
        c.refresh ? list.refresh() : list.reorder();
        EXPECT_EQ(list.page_updates, c.page_updates);
        EXPECT_EQ(list.settings, c.settings);
    }
    // An empty list still collects the settings.
    load_video({});
    List empty;
    empty.fill({});
    EXPECT_EQ(empty.settings, 1);
}

// A list that only shows new states of its rows: laid out, numbered and
// sized as by a reorder, without a word to the windows around it.
TEST_F(RowList, ANewSourceWithoutReorderStillLaysOutAndSizesTheRows) {
    load_video({});
    // One and five rows lie on the two sides of the height rule: 1 * 66 + 30 = 96 and 5 * 66 =
    // 330.
    for (const std::size_t count : {1u, 5u}) {
        List reordered;
        reordered.fill(std::vector<bool>(count, true));
        List shown_only;
        shown_only.then_reorder = false;
        shown_only.fill(std::vector<bool>(count, true));
        EXPECT_EQ(shown_only.inner_widget->height(), reordered.inner_widget->height()) << count;
        EXPECT_EQ(shown_only.outdexes(), reordered.outdexes());
        EXPECT_TRUE(shown_only.laid_out_in_order());
        EXPECT_TRUE(shown_only.shown().front()->first);
        EXPECT_TRUE(shown_only.shown().back()->last);
        EXPECT_EQ(shown_only.page_updates + shown_only.settings, 0);
        // The same rows with a reorder do reach the callback, which shows that the zero above
        // comes from then_reorder.
        EXPECT_EQ(reordered.page_updates, 1);
    }
}

TEST_F(RowList, MovesWithinTheEnds) {
    List list;
    list.fill({true, false, true});
    // The original order, kept as fixed handles: rows[2] stays the same widget wherever it moves
    // in the list.
    const auto rows = list.shown();
    list.page_updates = 0;

    list.move_up(rows[0]);
    list.move_down(rows[2]);
    EXPECT_EQ(list.shown(), rows);
    EXPECT_EQ(list.page_updates, 0);  // a move beyond an end does nothing at all

    list.move_up(rows[2]);
    EXPECT_EQ(list.shown(), (std::vector<Row*>{rows[0], rows[2], rows[1]}));
    // The disabled row is now last and repeats the 2 of the row before it.
    EXPECT_EQ(list.outdexes(), (std::vector<int>{1, 2, 2}));
    list.move_up(rows[2]);
    EXPECT_EQ(list.shown(), (std::vector<Row*>{rows[2], rows[0], rows[1]}));
    EXPECT_TRUE(rows[2]->first);
    EXPECT_FALSE(rows[0]->first);  // no longer first
    list.move_down(rows[0]);
    EXPECT_EQ(list.shown(), (std::vector<Row*>{rows[2], rows[1], rows[0]}));
    EXPECT_TRUE(rows[0]->last);
    EXPECT_FALSE(rows[1]->last);
    // One update for each of the three moves that changed the order, none for the two refused at
    // the ends.
    EXPECT_EQ(list.page_updates, 3);
    EXPECT_TRUE(list.laid_out_in_order());
}

// The queue's and the track rows' move buttons: one column the list builds.
TEST_F(RowList, TheMoveColumnStacksItsButtonsAndMovesItsRow) {
    List list;
    list.fill({true, true, true});
    const auto rows = list.shown();
    std::vector<std::pair<QPushButton*, QPushButton*>> buttons;
    for (Row* row : rows) {
        auto* up = new QPushButton(row);
        auto* down = new QPushButton(row);
        // The list makes the column and connects both buttons to this row; placing the column in
        // the row's own layout is left to the caller.
        QVBoxLayout* column = list.move_column(*row, up, down);
        (new QGridLayout(row))->addLayout(column, 0, 0);
        ASSERT_EQ(column->count(), 2);
        EXPECT_EQ(column->itemAt(0)->widget(), up);
        EXPECT_EQ(column->itemAt(1)->widget(), down);
        EXPECT_EQ(column->spacing(), 0);
        for (QPushButton* b : {up, down}) EXPECT_TRUE(b->minimumWidth() == 20 && b->maximumWidth() == 20);
        buttons.emplace_back(up, down);
    }
    // The buttons follow their row and not a position: row 0 moves down to the second place, then
    // row 2 moves up past it from the third.
    buttons[0].second->click();
    EXPECT_EQ(list.shown(), (std::vector<Row*>{rows[1], rows[0], rows[2]}));
    buttons[2].first->click();
    EXPECT_EQ(list.shown(), (std::vector<Row*>{rows[1], rows[2], rows[0]}));
    list.page_updates = 0;
    buttons[1].first->click();  // already first
    EXPECT_EQ(list.shown(), (std::vector<Row*>{rows[1], rows[2], rows[0]}));
    EXPECT_EQ(list.page_updates, 0);
}

TEST_F(RowList, ARowRemovedFromItsOwnButtonGoesOnceTheHandlerHasReturned) {
    List list;
    list.fill({true, true, true});
    Row* middle = list.shown()[1];
    auto closed = middle->closed;
    // A QPointer turns null when its widget is destroyed, which makes the moment of deletion
    // visible.
    QPointer<QWidget> gone(middle);

    // The click runs remove_track() from inside the button's own signal. Deleting the row there
    // would destroy the button while it is still emitting, so the deletion has to wait.
    middle->button->click();
    EXPECT_TRUE(*closed);
    EXPECT_EQ(list.tracks.size(), 2u);
    EXPECT_EQ(list.outdexes(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(list.laid_out_in_order());
    EXPECT_EQ(list.inner_widget->height(), 2 * 66 + 30);
    EXPECT_FALSE(gone.isNull());  // still there while its handler runs
    run_deferred_deletes();
    EXPECT_TRUE(gone.isNull());
}

TEST_F(RowList, RemoveAllClosesEveryRowAndLeavesTheRecords) {
    load_video({true});
    List list;
    list.fill({true, false});
    const auto rows = list.shown();
    // The plain pointers in rows are good until the deferred deletes run; after that just these
    // watchers may be asked.
    std::vector<QPointer<QWidget>> watched(rows.begin(), rows.end());
    list.page_updates = list.settings = 0;

    list.remove_all();
    EXPECT_TRUE(list.tracks.empty());
    EXPECT_EQ(list.page_updates + list.settings, 0);
    EXPECT_EQ(app.korvane.current_video->audio_tracks.size(), 1u);
    for (Row* r : rows) {
        EXPECT_TRUE(*r->closed);
        EXPECT_NE(r->outdex, -99);  // numbered before, not renumbered
    }
    run_deferred_deletes();
    for (const auto& w : watched) EXPECT_TRUE(w.isNull());
}

TEST_F(RowList, ANewSourceReplacesTheInnerWidget) {
    List list;
    list.fill({true, true});
    QPointer<QWidget> old_inner(list.inner_widget);
    // One row is passed on to the new inner widget and the other is left under the old one, so
    // that the fate of the two can be told apart.
    Row* kept = list.shown()[0];
    Row* dropped = list.shown()[1];
    QPointer<QWidget> dropped_watch(dropped);

    // The subclass closes what it no longer needs, then lays out the new rows.
    dropped->close();
    list.tracks = {kept, new Row(&list, true), new Row(&list, false)};
    list.new_source();
    // Both may hold the button whose handler is running: they go later.
    EXPECT_FALSE(old_inner.isNull());
    EXPECT_FALSE(dropped_watch.isNull());
    EXPECT_NE(list.inner_widget, old_inner.data());
    EXPECT_EQ(list.scroll_area->widget(), list.inner_widget);
    EXPECT_EQ(kept->parentWidget(), list.inner_widget);
    EXPECT_EQ(list.outdexes(), (std::vector<int>{1, 2, 2}));
    EXPECT_TRUE(list.laid_out_in_order());
    EXPECT_EQ(list.scroll_area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(list.inner_widget->sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
    run_deferred_deletes();
    EXPECT_TRUE(old_inner.isNull());
    EXPECT_TRUE(dropped_watch.isNull());  // went with the old inner widget
    // Qt hides a widget when it gets a new parent, so the kept row must have been made visible
    // again after the move.
    EXPECT_FALSE(kept->isHidden());
}

TEST_F(RowList, TheContentFollowsTheListsWidth) {
    List list;
    list.fill({true});
    list.resize(500, 400);
    list.show();
    // The new size reaches the scroll area and its content through events, which have to be
    // delivered before the widths are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(list.inner_widget->width(), list.scroll_area->width() - 3);
    list.resize(720, 400);
    QCoreApplication::processEvents();
    // Rules out a pass on the old layout: in a list 500 wide the scroll area could not be wider
    // than 600.
    EXPECT_EQ(list.scroll_area->width() > 600, true);
    EXPECT_EQ(list.inner_widget->width(), list.scroll_area->width() - 3);
}

// Without a top row the list shows its name in a label above the scroll area; a layout from the
// caller takes that place instead. Either way the outer layout has two items.
TEST_F(RowList, HeaderOrTheCallersTopRow) {
    List plain("Audio Tracks");
    EXPECT_EQ(plain.objectName(), "VaneList");
    EXPECT_GE(plain.scroll_area->minimumHeight(), 200);
    auto* outer = plain.layout();
    ASSERT_EQ(outer->count(), 2);
    auto* header = qobject_cast<QLabel*>(outer->itemAt(0)->widget());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->text(), "Audio Tracks");
    EXPECT_EQ(header->height(), 30);
    EXPECT_EQ(outer->itemAt(1)->widget(), plain.scroll_area);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Queue"));
    List queue("Queue", top);
    ASSERT_EQ(queue.layout()->count(), 2);
    EXPECT_EQ(queue.layout()->itemAt(0)->layout(), top);
    // findChildren() searches the whole tree, so a count of one shows both that the caller's label
    // now belongs to the list and that no second one was made.
    EXPECT_EQ(queue.findChildren<QLabel*>().size(), 1);  // the caller's, no header of its own
}
