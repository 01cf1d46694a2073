#include "korvane/widgets/common/combo.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QListView>
#include <QStringList>
#include <QTabWidget>

#include <functional>
#include <memory>
#include <string>

#include "support/qt_app.h"

namespace {

using kvtest::settle;

// A window holding one combo on the page of a tab not shown at first, as most
// of the main window's combos are; with a style sheet it sets a font size other
// than the application's, as the main window's does.
struct Window {
    explicit Window(bool lazy, bool sheet = true, const QStringList& items = {"one", "a much longer item"}) {
        kvtest::qt_app();
        widget = std::make_unique<QTabWidget>();
        if (sheet) widget->setStyleSheet("QWidget{font-size: 23px;}");
        widget->addTab(new QWidget, "first");
        page = new QWidget;
        widget->addTab(page, "second");
        auto* row = new QHBoxLayout(page);
        combo = lazy ? new korvane::Combo(page) : new QComboBox(page);
        row->addWidget(combo);
        combo->addItems(items);
    }
    std::unique_ptr<QTabWidget> widget;
    QWidget* page = nullptr;
    QComboBox* combo = nullptr;
};

bool has_list(const QComboBox& combo) { return combo.findChild<QAbstractItemView*>() != nullptr; }

// The list at least `width` wide: as the panels widen a QComboBox's list, or
// through our combo.
void widen(QComboBox& c, int width) {
    if (auto* ours = dynamic_cast<korvane::Combo*>(&c)) ours->widen_list(width);
    else if (width > c.view()->width()) c.view()->setFixedWidth(width);
}

struct Case {
    std::string name;
    std::function<void(QComboBox&)> before_shown;  // while the window is built
    std::function<void(QComboBox&)> after_shown;
};

// Whatever happens to it, the combo sizes itself and its list as QComboBox does.
TEST(Combo, SizesItselfAndItsListAsQComboBoxDoes) {
    const Case cases[] = {
        {"plain", nullptr, nullptr},
        {"size hint asked before it is polished", [](QComboBox& c) { (void)c.sizeHint(); }, nullptr},
        {"editable", [](QComboBox& c) { c.setEditable(true); }, nullptr},
        {"own font set while it is built",
         [](QComboBox& c) {
             QFont f = c.font();
             f.setBold(true);
             f.setItalic(true);
             c.setFont(f);
         },
         nullptr},
        {"items added once shown", nullptr, [](QComboBox& c) { c.addItem("an item added after the first show"); }},
        {"font set once shown", nullptr,
         [](QComboBox& c) {
             QFont f = c.font();
             f.setPixelSize(31);
             c.setFont(f);
         }},
        {"list read before it pops up", nullptr, [](QComboBox& c) { (void)c.view()->model(); }},
        {"list widened while it is built", [](QComboBox& c) { widen(c, 900); }, nullptr},
        {"list widened less than it is wide", [](QComboBox& c) { widen(c, 20); }, nullptr},
        {"list widened once shown", nullptr, [](QComboBox& c) { widen(c, 900); }},
        {"list widened once read", nullptr,
         [](QComboBox& c) {
             (void)c.view()->model();
             widen(c, 900);
         }},
    };
    for (const bool sheet : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + (sheet ? ", under a style sheet" : ", without a style sheet"));
            // Each built and shown before the next is built: events processed
            // for one would polish the other.
            auto run = [&c, sheet](bool lazy) {
                auto w = std::make_unique<Window>(lazy, sheet);
                if (c.before_shown) c.before_shown(*w->combo);
                w->widget->show();
                settle();
                if (c.after_shown) c.after_shown(*w->combo);
                settle();
                return w;
            };
            const auto qt_window = run(false);
            const auto our_window = run(true);
            Window& qt = *qt_window;
            Window& ours = *our_window;
            EXPECT_EQ(ours.combo->sizeHint(), qt.combo->sizeHint());
            EXPECT_EQ(ours.combo->minimumSizeHint(), qt.combo->minimumSizeHint());
            EXPECT_EQ(ours.combo->size(), qt.combo->size());
            for (Window* w : {&qt, &ours}) {
                w->widget->setCurrentWidget(w->page);
                settle();
                w->combo->showPopup();
                settle();
            }
            EXPECT_EQ(ours.combo->sizeHint(), qt.combo->sizeHint());
            EXPECT_EQ(ours.combo->view()->font(), qt.combo->view()->font());
            EXPECT_EQ(ours.combo->view()->font().pixelSize(), qt.combo->font().pixelSize());
            EXPECT_EQ(ours.combo->view()->width(), qt.combo->view()->width());
            EXPECT_EQ(ours.combo->view()->parentWidget()->size(), qt.combo->view()->parentWidget()->size());
            EXPECT_EQ(ours.combo->view()->visualRect(ours.combo->model()->index(1, 0)),
                      qt.combo->view()->visualRect(qt.combo->model()->index(1, 0)));
            for (Window* w : {&qt, &ours}) w->combo->hidePopup();
        }
    }
}

TEST(Combo, BuildsItsListOnlyWhenItIsNeeded) {
    Window qt(false);
    qt.widget->show();
    qt.widget->setCurrentWidget(qt.page);
    settle();
    Window ours(true);
    ours.widget->show();
    ours.widget->setCurrentWidget(ours.page);
    settle();
    EXPECT_TRUE(has_list(*qt.combo));  // built at the style sheet's font change
    EXPECT_FALSE(has_list(*ours.combo));
    ours.combo->showPopup();
    settle();
    EXPECT_TRUE(has_list(*ours.combo));
    EXPECT_TRUE(ours.combo->view()->isVisible());
}

// A list longer than any QComboBox measures quickly takes its hints from its
// longest texts, by QComboBox's own reckoning: the same hints where the
// widest item is among them (here one longer than all). Its list gives every
// item the same height, as the texts of one font have.
TEST(Combo, ALongListIsSizedByItsLongestTexts) {
    QStringList items;
    for (int i = 0; i < 20 * korvane::Combo::measured_items; ++i) items.append(QString("item %1").arg(i * 7919 % 4000));
    items.insert(1234, "the one item far longer than all the others");
    for (const bool sheet : {true, false}) {
        SCOPED_TRACE(sheet ? "under a style sheet" : "without a style sheet");
        Window qt(false, sheet, items);
        Window ours(true, sheet, items);
        for (Window* w : {&qt, &ours}) {
            w->widget->show();
            w->widget->setCurrentWidget(w->page);
            settle();
        }
        EXPECT_EQ(ours.combo->sizeHint(), qt.combo->sizeHint());
        EXPECT_EQ(ours.combo->minimumSizeHint(), qt.combo->minimumSizeHint());
        EXPECT_EQ(ours.combo->size(), qt.combo->size());
        for (Window* w : {&qt, &ours}) {
            w->combo->setCurrentIndex(1234);
            w->combo->showPopup();
            settle();
        }
        auto* list = qobject_cast<QListView*>(ours.combo->view());
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(list->uniformItemSizes());
        for (const int i : {0, 1234, static_cast<int>(items.size()) - 1})
            EXPECT_EQ(ours.combo->view()->visualRect(ours.combo->model()->index(i, 0)).height(),
                      qt.combo->view()->visualRect(qt.combo->model()->index(i, 0)).height());
        for (Window* w : {&qt, &ours}) w->combo->hidePopup();

        // Short again, it is measured item by item once more, as a combo
        // shown with those items is.
        while (ours.combo->count() > 2) ours.combo->removeItem(ours.combo->count() - 1);
        EXPECT_FALSE(list->uniformItemSizes());
        Window short_one(false, sheet, {ours.combo->itemText(0), ours.combo->itemText(1)});
        short_one.widget->show();
        short_one.widget->setCurrentWidget(short_one.page);
        settle();
        EXPECT_EQ(ours.combo->sizeHint(), short_one.combo->sizeHint());
    }
}

}  // namespace
