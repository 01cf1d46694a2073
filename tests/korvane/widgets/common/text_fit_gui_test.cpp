#include "korvane/widgets/common/text_fit.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTabBar>
#include <QTableWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "korvane/widgets/common/combo.h"
#include "korvane/widgets/common/elided.h"
#include "korvane/widgets/common/flow_row.h"
#include "korvane/widgets/common/least_width.h"
#include "support/qt_app.h"

using korvane::cut_texts;
using korvane::CutText;
using korvane::text_width;

namespace {

using kvtest::settle;

std::string texts_of(const std::vector<CutText>& cuts) {
    std::string out;
    for (const auto& c : cuts) out += korvane::describe(c) + "\n";
    return out;
}

// A shown window of its own for each case, its children placed by hand.
struct FitWindow {
    FitWindow() {
        kvtest::qt_app();
        widget = std::make_unique<QWidget>();
        widget->resize(400, 300);
    }
    std::vector<CutText> shown() {
        widget->show();
        settle();
        return cut_texts(*widget);
    }
    template <class W, class... A>
    W* add(QRect at, A&&... args) {
        auto* w = new W(std::forward<A>(args)..., widget.get());
        w->setGeometry(at);
        return w;
    }
    std::unique_ptr<QWidget> widget;
};

const QString long_text = QStringLiteral("Zusätzliche SVT-AV1-Parameter");

// What a button needs, by Qt's own measure: its size hint is the text within
// the contents plus the margin its style adds around them (the text is far
// wider than the style's least button).
int least_button_width(const QPushButton& b) {
    return b.sizeHint().width() - b.style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &b);
}

// A field's size hint holds 17 "x" in its text area, counted as 17 times one
// "x": in a font of whole-pixel advances that text just fits it.
const QString seventeen_x(17, u'x');

QLineEdit* field_of_seventeen_x(FitWindow& w) {
    auto* e = w.add<QLineEdit>({0, 0, 60, 25}, seventeen_x);
    QFont font = e->font();
    font.setHintingPreference(QFont::PreferFullHinting);
    e->setFont(font);
    const QFontMetrics fm = e->fontMetrics();
    EXPECT_EQ(fm.horizontalAdvance(seventeen_x), 17 * fm.horizontalAdvance(u'x')) << "advances of whole pixels";
    return e;
}

}  // namespace

// Each case places one control (or a few) and says which text, if any, the
// check reports as cut.
TEST(TextFit, ReportsEachKindOfControlNarrowerThanItsText) {
    struct Case {
        const char* name;
        std::function<void(FitWindow&)> build;
        QString cut;  // the beginning of the text reported cut; empty: nothing is cut
    };
    const std::vector<Case> cases = {
        {"push button narrower than its text",
         [](FitWindow& w) { w.add<QPushButton>({0, 0, 40, 30}, long_text); }, long_text},
        {"push button as wide as its text needs",
         [](FitWindow& w) {
             auto* b = w.add<QPushButton>({0, 0, 10, 30}, long_text);
             b->resize(least_button_width(*b), 30);
         },
         {}},
        {"push button a pixel narrower than that",
         [](FitWindow& w) {
             auto* b = w.add<QPushButton>({0, 0, 10, 30}, long_text);
             b->resize(least_button_width(*b) - 1, 30);
         },
         long_text},
        {"icon-only button of a fixed small width",
         [](FitWindow& w) {
             auto* b = w.add<QPushButton>({0, 0, 20, 20});
             QPixmap icon(16, 16);
             icon.fill(Qt::red);
             b->setIcon(icon);
         },
         {}},
        {"hidden button", [](FitWindow& w) { w.add<QPushButton>({0, 0, 40, 30}, long_text)->hide(); }, {}},
        {"empty label of no width", [](FitWindow& w) { w.add<QLabel>({0, 0, 0, 10}); }, {}},
        {"plain label", [](FitWindow& w) { w.add<QLabel>({0, 0, 60, 20}, long_text); }, long_text},
        {"rich-text label narrower than its text",
         [](FitWindow& w) { w.add<QLabel>({0, 0, 60, 20}, "<b>" + long_text + "</b>"); }, long_text},
        {"rich-text label as wide as it needs",
         [](FitWindow& w) {
             auto* l = w.add<QLabel>({0, 0, 60, 20}, "<a href=\"x\">" + long_text + "</a>");
             l->resize(l->sizeHint());
         },
         {}},
        {"word-wrapped rich-text label one line high",
         [](FitWindow& w) {
             auto* l = w.add<QLabel>({0, 0, 90, 10}, "<i>" + long_text + "</i>");
             l->setWordWrap(true);
             l->resize(90, l->fontMetrics().height());
         },
         long_text + " ("},
        {"field narrower than its text",
         [](FitWindow& w) { w.add<QLineEdit>({0, 0, 60, 25}, long_text); }, long_text},
        {"field as wide as its text needs",
         [](FitWindow& w) {
             auto* e = field_of_seventeen_x(w);
             e->resize(e->sizeHint().width(), 25);
         },
         {}},
        {"field a pixel narrower than that",
         [](FitWindow& w) {
             auto* e = field_of_seventeen_x(w);
             e->resize(e->sizeHint().width() - 1, 25);
         },
         seventeen_x},
        {"field with text margins, a pixel narrower than its text needs",
         [](FitWindow& w) {
             auto* e = field_of_seventeen_x(w);
             e->setTextMargins(7, 0, 5, 0);
             e->resize(e->sizeHint().width() - 1, 25);
         },
         seventeen_x},
        {"empty field with a placeholder longer than it",
         [](FitWindow& w) { w.add<QLineEdit>({0, 0, 60, 25})->setPlaceholderText(long_text); }, long_text},
        {"word-wrapped label as high as its lines",
         [](FitWindow& w) {
             auto* l = w.add<QLabel>({0, 0, 90, 10}, long_text);
             l->setWordWrap(true);
             l->resize(90, l->heightForWidth(90));
         },
         {}},
        {"word-wrapped label one line high",
         [](FitWindow& w) {
             auto* l = w.add<QLabel>({0, 0, 90, 10}, long_text);
             l->setWordWrap(true);
             l->resize(90, l->fontMetrics().height());
         },
         long_text + " ("},  // then how many lines it needs
        {"word-wrapped label narrower than its longest word",
         [](FitWindow& w) {
             auto* l = w.add<QLabel>({0, 0, 40, 200}, QStringLiteral("Шумоподавление"));
             l->setWordWrap(true);
         },
         QStringLiteral("Шумоподавление")},
        {"combo showing its short item",
         [](FitWindow& w) {
             auto* c = w.add<QComboBox>({0, 0, 90, 25});
             c->addItems({"none", long_text});
         },
         {}},
        {"combo showing its long item",
         [](FitWindow& w) {
             auto* c = w.add<QComboBox>({0, 0, 90, 25});
             c->addItems({"none", long_text});
             c->setCurrentIndex(1);
         },
         long_text},
        {"check box", [](FitWindow& w) { w.add<QCheckBox>({0, 0, 60, 20}, long_text); }, long_text},
        {"group box title",
         [](FitWindow& w) { w.add<QGroupBox>({0, 0, 50, 60}, QStringLiteral("Шумоподавление")); },
         QStringLiteral("Шумоподавление")},
        {"combo that elides its own text",
         [](FitWindow& w) {
             auto* c = w.add<korvane::ElidedCombo>({0, 0, 90, 25}, 0);
             c->addItem(long_text);
         },
         {}},
        {"label cut by a plain parent",
         [](FitWindow& w) {
             auto* box = w.add<QWidget>({0, 0, 60, 30});
             auto* l = new QLabel(long_text, box);
             l->setGeometry(0, 0, 300, 20);
         },
         long_text},
        {"label too narrow, below the fold of a scroll area",
         [](FitWindow& w) {
             auto* area = w.add<QScrollArea>({0, 0, 150, 80});
             auto* inner = new QWidget;
             inner->resize(140, 400);
             (new QLabel(long_text, inner))->setGeometry(0, 300, 100, 20);
             area->setWidget(inner);
         },
         long_text},
        {"labels wide enough, partly and wholly below the fold",
         [](FitWindow& w) {
             auto* area = w.add<QScrollArea>({0, 0, 300, 80});
             auto* inner = new QWidget;
             inner->resize(280, 400);
             (new QLabel(long_text, inner))->setGeometry(0, 65, 270, 20);
             (new QLabel(long_text, inner))->setGeometry(0, 300, 270, 20);
             area->setWidget(inner);
         },
         {}},
        {"the same label in view",
         [](FitWindow& w) {
             auto* area = w.add<QScrollArea>({0, 0, 150, 80});
             auto* inner = new QWidget;
             inner->resize(140, 400);
             (new QLabel(long_text, inner))->setGeometry(0, 10, 100, 20);
             area->setWidget(inner);
         },
         long_text},
        {"label scrolled sideways out of view",
         [](FitWindow& w) {
             auto* area = w.add<QScrollArea>({0, 0, 150, 80});
             auto* inner = new QWidget;
             inner->resize(600, 60);
             (new QLabel(long_text, inner))->setGeometry(300, 10, 270, 20);
             area->setWidget(inner);
         },
         {}},
    };
    for (const auto& c : cases) {
        FitWindow w;
        c.build(w);
        const auto cuts = w.shown();
        if (c.cut.isEmpty()) {
            EXPECT_TRUE(cuts.empty()) << c.name << "\n" << texts_of(cuts);
        } else {
            ASSERT_EQ(cuts.size(), 1u) << c.name << "\n" << texts_of(cuts);
            EXPECT_EQ(cuts[0].text.rfind(c.cut.toStdString(), 0), 0u) << c.name << ": " << cuts[0].text;
            EXPECT_LT(cuts[0].given, cuts[0].needed) << c.name;
        }
    }
}

// A bar too short for its tabs cuts a title unless its scroll arrows reach
// the tabs out of sight, or it elides the titles and each tab's tooltip holds
// its title whole.
TEST(TextFit, TabBarTooShortForItsTabs) {
    struct Way {
        const char* name;
        bool arrows;
        Qt::TextElideMode elide;
        bool tips;
        bool cut;
    };
    const Way ways[] = {
        {"no arrows, no eliding", false, Qt::ElideNone, false, true},
        {"scroll arrows", true, Qt::ElideNone, false, false},
        {"elided, titles in the tooltips", false, Qt::ElideRight, true, false},
        {"elided, no tooltips", false, Qt::ElideRight, false, true},
    };
    for (const auto& way : ways) {
        FitWindow w;
        auto* bar = w.add<QTabBar>({0, 0, 300, 30});
        bar->setUsesScrollButtons(way.arrows);
        bar->setElideMode(way.elide);
        for (const char* title : {"Качество", "Дополнительно", "Сведения об источнике", "Очередь кодирования"}) {
            const int at = bar->addTab(title);
            if (way.tips) bar->setTabToolTip(at, title);
        }
        bar->resize(300, bar->sizeHint().height());
        const auto cuts = w.shown();
        EXPECT_EQ(!cuts.empty(), way.cut) << way.name << "\n" << texts_of(cuts);
        if (way.cut && !cuts.empty()) {
            EXPECT_NE(cuts.back().widget.find("tab 3"), std::string::npos) << way.name;
        }
    }
}

// A control that sticks out of its parent misses an edge, text or none: a
// scroll area cuts it where it cannot scroll sideways (its content wider
// than its viewport, as under a vertical scroll bar), not where it can.
TEST(TextFit, ReportsAControlItsParentCutsShort) {
    struct Way {
        const char* name;
        Qt::ScrollBarPolicy sideways;
        int content_width;
        bool cut;
    };
    const Way ways[] = {
        {"content wider than an area that cannot scroll sideways", Qt::ScrollBarAlwaysOff, 170, true},
        {"content as wide as that area", Qt::ScrollBarAlwaysOff, 150, false},
        {"content wider than an area that scrolls sideways", Qt::ScrollBarAsNeeded, 170, false},
    };
    for (const auto& way : ways) {
        FitWindow w;
        auto* area = w.add<QScrollArea>({0, 0, 150, 80});
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(way.sideways);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* inner = new QWidget;
        inner->resize(way.content_width, 60);
        auto* browse = new QPushButton(inner);
        QPixmap icon(16, 16);
        icon.fill(Qt::red);
        browse->setIcon(icon);
        browse->setGeometry(way.content_width - 40, 10, 30, 30);
        area->setWidget(inner);
        const auto cuts = w.shown();
        ASSERT_EQ(cuts.size(), way.cut ? 1u : 0u) << way.name << "\n" << texts_of(cuts);
        if (way.cut) {
            EXPECT_NE(cuts[0].widget.find("QPushButton"), std::string::npos) << way.name;
            EXPECT_EQ(cuts[0].needed, 30) << way.name;
            EXPECT_EQ(cuts[0].given, 20) << way.name;
        }
    }
}

// A header section narrower than its title is cut; one sized to its contents is not.
TEST(TextFit, ReportsAHeaderSectionNarrowerThanItsTitle) {
    FitWindow w;
    auto* table = w.add<QTableWidget>({0, 0, 380, 200}, 2, 3);
    table->setHorizontalHeaderLabels({"Name", QStringLiteral("Auflösung der Quelle"), "Codec"});
    table->horizontalHeader()->resizeSections(QHeaderView::ResizeToContents);
    EXPECT_TRUE(w.shown().empty()) << texts_of(w.shown());
    table->setColumnWidth(1, 40);
    settle();
    const auto cuts = cut_texts(*w.widget);
    ASSERT_EQ(cuts.size(), 1u) << texts_of(cuts);
    EXPECT_EQ(cuts[0].text, "Auflösung der Quelle");
    EXPECT_EQ(cuts[0].given, 40);
}

// A button or a one-line label that a parent cuts above or below: the
// button misses its edge, the label its text where the cut reaches it.
TEST(TextFit, ReportsAButtonOrALabelItsParentCutsInItsHeight) {
    struct Case {
        const char* name;
        std::function<void(QWidget&)> build;
        bool cut;
    };
    const std::vector<Case> cases = {
        {"button whole inside", [](QWidget& strip) { (new QPushButton("Load", &strip))->setGeometry(0, 0, 80, 30); },
         false},
        {"button below the strip's edge",
         [](QWidget& strip) { (new QPushButton("Load", &strip))->setGeometry(0, 10, 80, 30); }, true},
        {"tall label whose text stands in the strip",
         [](QWidget& strip) {
             auto* l = new QLabel("Queue", &strip);
             l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
             l->setGeometry(0, 0, 100, 80);
         },
         false},
        {"tall label whose text the strip cuts",
         [](QWidget& strip) {
             auto* l = new QLabel("Queue", &strip);
             l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
             l->setGeometry(0, 0, 100, 80);
         },
         true},
    };
    for (const auto& c : cases) {
        FitWindow w;
        auto* strip = w.add<QWidget>({0, 0, 300, 30});
        c.build(*strip);
        const auto cuts = w.shown();
        EXPECT_EQ(cuts.size(), c.cut ? 1u : 0u) << c.name << "\n" << texts_of(cuts);
        for (const auto& cut : cuts) EXPECT_NE(cut.widget.find("cut by its parent"), std::string::npos) << c.name;
    }
}

// A table cell narrower than its text is cut, one sized to its contents is
// not, and a cell that holds a widget is that widget's to measure.
TEST(TextFit, ReportsATableCellNarrowerThanItsText) {
    FitWindow w;
    auto* table = w.add<QTableWidget>({0, 0, 380, 200}, 2, 2);
    table->setItem(0, 0, new QTableWidgetItem(long_text));
    table->setItem(1, 0, new QTableWidgetItem("h264"));
    table->setItem(0, 1, new QTableWidgetItem(long_text));
    table->setCellWidget(0, 1, new QPushButton("X"));
    table->resizeColumnsToContents();
    table->setColumnWidth(1, 40);
    EXPECT_TRUE(w.shown().empty()) << texts_of(w.shown());
    table->setColumnWidth(0, 60);
    settle();
    const auto cuts = cut_texts(*w.widget);
    ASSERT_EQ(cuts.size(), 1u) << texts_of(cuts);
    EXPECT_EQ(cuts[0].text, long_text.toStdString());
    EXPECT_NE(cuts[0].widget.find("cell 0,0"), std::string::npos) << cuts[0].widget;
    EXPECT_EQ(cuts[0].given, 60);
}

// A shown menu sizes its items to fit, shortcut and icon included; held
// narrower, it cuts them. A menu bar too narrow for its menus puts the last
// behind its extension button, where they have no place.
TEST(TextFit, ReportsMenuItemsAndMenusWithoutTheirRoom) {
    kvtest::qt_app();
    QMenu menu;
    QPixmap icon(16, 16);
    icon.fill(Qt::red);
    menu.addAction(icon, "Load Directory");
    menu.addAction(long_text)->setShortcut(QKeySequence("Ctrl+S"));
    menu.addSeparator();
    menu.popup(QPoint(0, 0));
    settle();
    EXPECT_TRUE(cut_texts(menu).empty()) << texts_of(cut_texts(menu));
    menu.setFixedWidth(80);
    settle();
    EXPECT_EQ(cut_texts(menu).size(), 2u) << texts_of(cut_texts(menu));
    menu.hide();

    FitWindow w;
    auto* bar = w.add<QMenuBar>({0, 0, 400, 25});
    for (const char* title : {"File", "Profiles", "Tools", "Help"}) bar->addMenu(title);
    EXPECT_TRUE(w.shown().empty()) << texts_of(w.shown());
    bar->setFixedWidth(110);
    settle();
    const auto cuts = cut_texts(*w.widget);
    ASSERT_FALSE(cuts.empty());
    EXPECT_EQ(cuts.back().text, "Help") << texts_of(cuts);
}

// A window's title, with the application's name the window system adds,
// fits a title bar beside its buttons where the window is wide enough.
TEST(TextFit, ReportsAWindowTitleLongerThanItsTitleBar) {
    FitWindow w;
    QGuiApplication::setApplicationDisplayName("Korvane");
    w.widget->setWindowTitle(QStringLiteral("Audio Track 1"));
    EXPECT_TRUE(w.shown().empty()) << texts_of(w.shown());
    w.widget->setWindowTitle(long_text + " " + long_text + " " + long_text);
    w.widget->resize(200, 300);
    settle();
    const auto cuts = cut_texts(*w.widget);
    ASSERT_EQ(cuts.size(), 1u) << texts_of(cuts);
    EXPECT_NE(cuts[0].widget.find(" title"), std::string::npos) << cuts[0].widget;
    EXPECT_TRUE(cuts[0].text.starts_with(long_text.toStdString()));
    EXPECT_LT(cuts[0].given, 200);
}

// The items of a combo's list: Qt's list of a plain combo, narrowed here,
// cuts its long item short; the program's combo widens its list for it.
// Each list is closed again after the look.
TEST(TextFit, ReportsAListItemItsListCutsShort) {
    FitWindow w;
    auto* row = new QHBoxLayout(w.widget.get());
    QComboBox* plain = new QComboBox;
    QComboBox* own = new korvane::Combo;
    for (QComboBox* combo : {plain, own}) {
        combo->addItems({"none", long_text});
        row->addWidget(combo);
    }
    row->addStretch();
    EXPECT_TRUE(w.shown().empty());
    for (QComboBox* combo : {plain, own}) combo->view()->setFixedWidth(combo->width() / 2);
    plain->setObjectName("plain");
    own->setObjectName("own");

    const auto cuts = korvane::cut_list_items(*w.widget);
    ASSERT_EQ(cuts.size(), 1u) << texts_of(cuts);
    EXPECT_EQ(cuts[0].widget, "QComboBox plain list");
    EXPECT_EQ(cuts[0].text, long_text.toStdString());
    EXPECT_LT(cuts[0].given, cuts[0].needed);
    for (QComboBox* combo : {plain, own}) EXPECT_FALSE(combo->view()->isVisible());

    // Shown by a user, the program's list draws every item whole.
    own->showPopup();
    settle();
    const int room = korvane::shown_list_item_width(*own);
    EXPECT_TRUE(korvane::list_item_whole(*own, 1, room)) << room;
    EXPECT_FALSE(korvane::list_item_whole(*own, 1, korvane::least_list_item_width(*own, 1) - 1));
    own->hidePopup();
}

// The names a report gives: the object name, else the nearest named parent's.
TEST(TextFit, ReportNamesTheControlAndWhatItNeeds) {
    FitWindow w;
    w.widget->setObjectName("queue");
    auto* named = w.add<QPushButton>({0, 0, 30, 30}, QString("Pause Encode"));
    named->setObjectName("pause_encode");
    w.add<QLabel>({0, 40, 20, 20}, QString("Priority"));
    const auto cuts = w.shown();
    ASSERT_EQ(cuts.size(), 2u) << texts_of(cuts);
    EXPECT_EQ(cuts[0].widget, "QPushButton pause_encode");
    EXPECT_EQ(cuts[1].widget, "QLabel in QWidget queue");
    EXPECT_EQ(korvane::describe(cuts[1]).rfind("QLabel in QWidget queue \"Priority\" needs ", 0), 0u)
        << korvane::describe(cuts[1]);
}

// A width given to a control is its least: a longer text, also one set while
// the window is shown ("Pause Encode" turning into "Resume Encode"), gets what
// it needs from the layout.
TEST(LeastWidth, TheGivenWidthHoldsAndALongerTextGetsMore) {
    FitWindow w;
    auto* row = new QHBoxLayout(w.widget.get());
    auto* button = new korvane::AtLeast<QPushButton>(130, korvane::Least::Width, QString("Pause"));
    auto* caption = new korvane::AtLeast<QLabel>(55, korvane::Least::Width, QString("Priority"));
    auto* combo = new korvane::AtLeast<QComboBox>(45, korvane::Least::Grow);
    combo->addItems({"I", "51"});
    row->addWidget(button);
    row->addWidget(caption);
    row->addWidget(combo);
    row->addStretch();
    EXPECT_TRUE(w.shown().empty());
    EXPECT_EQ(button->width(), 130);
    EXPECT_EQ(caption->width(), 55);
    EXPECT_GE(combo->width(), 45);

    button->setText("Resume Encode of a much longer name");
    caption->setText("Priorität der Kodierung");
    combo->addItem(long_text);
    combo->setCurrentIndex(2);
    settle();
    EXPECT_TRUE(cut_texts(*w.widget).empty()) << texts_of(cut_texts(*w.widget));
    EXPECT_GT(button->width(), 130);
    EXPECT_EQ(button->width(), text_width(*button));
}

// A button that also fits its other face keeps one width through both, so
// nothing beside it moves when it turns.
TEST(LeastWidth, AButtonHoldsTheWidthOfItsWiderFace) {
    FitWindow w;
    auto* row = new QHBoxLayout(w.widget.get());
    auto* button = new korvane::AtLeast<QPushButton>(60, korvane::Least::Width, QString("Pause"));
    button->also_fits({"Pause", long_text});
    auto* beside = new QLabel("Priority");
    row->addWidget(button);
    row->addWidget(beside);
    row->addStretch();
    EXPECT_TRUE(w.shown().empty());
    const int width = button->width();
    const QPoint place = beside->pos();
    button->setText(long_text);
    settle();
    EXPECT_TRUE(cut_texts(*w.widget).empty()) << texts_of(cut_texts(*w.widget));
    EXPECT_EQ(button->width(), width);
    EXPECT_EQ(beside->pos(), place);
    EXPECT_EQ(width, text_width(*button));
    // Back on its narrower face it keeps the wider one's width.
    button->setText("Pause");
    settle();
    EXPECT_EQ(button->width(), width);
    EXPECT_EQ(beside->pos(), place);
}

// A caption keeps to one line where its row has room, wraps where it has
// not, and is never narrower than its longest word.
TEST(LeastWidth, CaptionWrapsOnlyWhereTheRowIsShort) {
    FitWindow w;
    auto* row = new QHBoxLayout(w.widget.get());
    auto* caption = new korvane::WrappingLabel(QStringLiteral("Тональная компрессия HDR -> SDR"));
    auto* field = new QWidget;
    field->setMinimumWidth(100);
    row->addWidget(caption);
    row->addWidget(field, 1);
    w.widget->resize(800, 100);
    EXPECT_TRUE(w.shown().empty());
    const int one_line = caption->heightForWidth(caption->width());
    EXPECT_GE(caption->width(), caption->fontMetrics().horizontalAdvance(caption->text()));

    w.widget->resize(w.widget->minimumSizeHint().width(), 100);
    settle();
    EXPECT_TRUE(cut_texts(*w.widget).empty()) << texts_of(cut_texts(*w.widget));
    EXPECT_GT(caption->heightForWidth(caption->width()), one_line);
    EXPECT_GE(caption->width(), caption->fontMetrics().horizontalAdvance(QStringLiteral("компрессия")));
}

// A row of controls that wraps keeps their order and cuts none of them.
TEST(FlowRow, WrapsOntoAFurtherLineInOrderWhereTheWidthRunsOut) {
    FitWindow w;
    auto* outer = new QVBoxLayout(w.widget.get());
    auto* row = new korvane::FlowRow;
    std::vector<QPushButton*> buttons;
    for (const char* text : {"Загрузить очередь", "Сохранить очередь", "Приостановить кодирование"}) {
        buttons.push_back(new QPushButton(text));
        row->addWidget(buttons.back());
    }
    outer->addLayout(row);
    outer->addStretch();
    const int one_line = row->sizeHint().width() + 40;
    w.widget->resize(one_line, 200);
    EXPECT_TRUE(w.shown().empty());
    EXPECT_EQ(buttons[0]->y(), buttons[2]->y());
    EXPECT_LT(buttons[0]->x(), buttons[1]->x());
    EXPECT_LT(buttons[1]->x(), buttons[2]->x());

    w.widget->resize(buttons[0]->sizeHint().width() + buttons[1]->sizeHint().width() + 40, 200);
    settle();
    EXPECT_TRUE(cut_texts(*w.widget).empty()) << texts_of(cut_texts(*w.widget));
    EXPECT_EQ(buttons[0]->y(), buttons[1]->y());
    EXPECT_GT(buttons[2]->y(), buttons[1]->y());
    EXPECT_EQ(buttons[2]->x(), buttons[0]->x());
    EXPECT_GE(buttons[2]->width(), buttons[2]->sizeHint().width());
    EXPECT_GT(row->heightForWidth(w.widget->width()), row->heightForWidth(one_line));
}
