// What the themes show a user, read from the drawn pixels: in each theme with a
// sheet a disabled control reads apart from an enabled one and stays readable,
// a disabled field from an enabled empty one; the outline of a radio button,
// a check box, a button, a line edit or a combo and the focus mark stand out
// at least 3:1 from what is behind them (WCAG contrast), and so does every
// encoder icon of the encoder list from the list's field; a caption reads at
// 4.5:1; Qt's file dialog draws its icons at their size. The sheets are
// applied as the application applies them, on the real window: the theme's
// sheet, the window frame's, the tab container's and the sheets set on
// single controls.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QToolButton>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "korvane/encoders/common/settings_panel.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/container.h"
#include "korvane/widgets/main_scene.h"
#include "korvane/widgets/panel_factories.h"
#include "korvane/widgets/panels/advanced_panel.h"
#include "korvane/widgets/panels/audio_list.h"
#include "korvane/widgets/panels/encoding_queue.h"
#include "korvane/worker/message_queue.h"

namespace {

double channel(int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(QRgb c) {
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double contrast(QRgb a, QRgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

int distance(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

std::string hex(QRgb c) { return QColor(c).name().toStdString(); }

constexpr int queue_tab = 8;  // the Encoding Queue tab

// What the window shows over `area` of `widget` (the widget's own
// coordinates), drawn with every sheet that reaches it.
QImage shown(QWidget* widget, QRect area) {
    QWidget* window = widget->window();
    const QImage image = window->grab(area.translated(widget->mapTo(window, QPoint(0, 0)))).toImage();
    return image.convertToFormat(QImage::Format_RGB32);
}

// A text over its ground: the ground is the area's most common colour, the
// text the pixel that stands out most from it (a glyph's core, not its
// smoothed edge).
struct Ink {
    QRgb text = 0;
    QRgb ground = 0;
    double contrast = 1;
};

Ink ink_of(const QImage& image) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    Ink ink;
    ink.ground = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })
                     ->first;
    ink.text = ink.ground;
    for (const auto& [colour, n] : counts)
        if (const double c = contrast(colour, ink.ground); c > ink.contrast) {
            ink.contrast = c;
            ink.text = colour;
        }
    return ink;
}

QRect indicator_of(QAbstractButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const bool radio = qobject_cast<QRadioButton*>(button) != nullptr;
    return button->style()->subElementRect(radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator,
                                           &option, button);
}

// Where the text of a control lies: inside a field's frame, left of a combo's
// arrow, right of an indicator, the left part of a button (its icon is at the right).
QRect text_area(QWidget* w) {
    const QRect r = w->rect();
    if (qobject_cast<QLineEdit*>(w)) return r.adjusted(4, 4, -4, -4);
    if (qobject_cast<QComboBox*>(w)) return r.adjusted(4, 3, -28, -3);
    if (qobject_cast<QPushButton*>(w)) return QRect(r.left() + 4, r.top() + 4, r.width() * 6 / 10, r.height() - 8);
    auto* button = static_cast<QAbstractButton*>(w);
    return QRect(QPoint(indicator_of(button).right() + 3, r.top()), r.bottomRight());
}

Ink ink_when(QWidget* w, bool enabled) {
    w->setEnabled(enabled);
    return ink_of(shown(w, text_area(w)));
}

// The outline's contrast against what lies just outside it. From the middle of
// each side of `box` (in the control's coordinates), 3 pixels out, inwards:
// the first pixels that differ from the start are the ring (smoothed over up
// to two pixels), the best of them counts for that side, the weakest side for
// the outline. 1 when no ring is found.
double outline_contrast(QWidget* control, QRect box) {
    const QImage image = shown(control, box.adjusted(-3, -3, 3, 3));
    const int w = image.width(), h = image.height();
    struct Walk {
        QPoint from;
        QPoint step;
        int length;
    };
    const std::vector<Walk> walks = {{{0, h / 2}, {1, 0}, w / 2},
                                     {{w - 1, h / 2}, {-1, 0}, w / 2},
                                     {{w / 2, 0}, {0, 1}, h / 2},
                                     {{w / 2, h - 1}, {0, -1}, h / 2}};
    double weakest = std::numeric_limits<double>::infinity();
    for (const Walk& walk : walks) {
        const QRgb behind = image.pixel(walk.from);
        double best = 1;
        for (int i = 1; i < walk.length; ++i) {
            const QRgb here = image.pixel(walk.from + walk.step * i);
            if (distance(here, behind) <= 12) continue;
            best = contrast(here, behind);
            if (i + 1 < walk.length) best = std::max(best, contrast(image.pixel(walk.from + walk.step * (i + 1)), behind));
            break;
        }
        weakest = std::min(weakest, best);
    }
    return weakest;
}

// An empty field's look: the colour of its outline, from the middle of its
// left side inwards (what is behind it where no outline shows), and of its fill.
struct FieldLook {
    QRgb outline = 0;
    QRgb fill = 0;
};

FieldLook look_of(QWidget* field) {
    const QImage image = shown(field, field->rect().adjusted(-3, -3, 3, 3));
    const QPoint from(0, image.height() / 2);
    const QRgb behind = image.pixel(from);
    FieldLook look{behind, image.pixel(image.width() / 2, image.height() / 2)};
    for (int x = 1; x < image.width() / 2; ++x)
        if (distance(image.pixel(x, from.y()), behind) > 12) {
            look.outline = image.pixel(x, from.y());
            break;
        }
    return look;
}

// The box around the pixels of `image` that stand out from its most common colour.
QRect drawn_box(const QImage& image) {
    const QRgb ground = ink_of(image).ground;
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (distance(image.pixel(x, y), ground) > 60) box |= QRect(x, y, 1, 1);
    return box;
}

// The box around an icon's opaque pixels at `size`.
QRect opaque_box(const QIcon& icon, QSize size) {
    const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128) box |= QRect(x, y, 1, 1);
    return box;
}

// A window of its own, as the dialogs are (only the theme's sheet reaches it).
struct OwnWindow {
    QWidget window;
    QLineEdit* field = new QLineEdit("Film Night", &window);
    QCheckBox* box = new QCheckBox("Forced", &window);
    QRadioButton* first = new QRadioButton("No Extra", &window);
    QRadioButton* second = new QRadioButton("comment", &window);
    QComboBox* choice = new QComboBox(&window);
    QPushButton* button = new QPushButton("Browse", &window);
    QLabel* caption = new QLabel("Output folder", &window);
    OwnWindow() {
        choice->addItems({"English", "Deutsch"});
        auto* rows = new QVBoxLayout(&window);
        for (QWidget* w : std::initializer_list<QWidget*>{caption, field, box, first, second, choice, button})
            rows->addWidget(w);
        first->setChecked(true);
        window.show();
    }
};

}  // namespace

class Themes : public kvtest::MainScene, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        MainScene::SetUp();
        app.korvane.log_path = sandbox.root() / "logs";
        std::filesystem::create_directories(app.korvane.log_path);
        app.korvane.worker_queue = korvane::MessageQueue::create();
        korvane::attach_panel_factories(app);
        config().theme = GetParam();
        korvane::apply_theme(app);
        ASSERT_FALSE(app.styleSheet().isEmpty());
        frame = std::make_unique<korvane::Container>(app, tarvik::Platform::Linux);
        frame->show();
        main = frame->main;
        panel = dynamic_cast<korvane::SettingPanel*>(main->video_options->current_settings);
        ASSERT_NE(panel, nullptr);
    }
    void TearDown() override {
        frame.reset();
        app.setStyleSheet({});
        MainScene::TearDown();
    }

    std::unique_ptr<korvane::Container> frame;
    korvane::Main* main = nullptr;
    korvane::SettingPanel* panel = nullptr;
};

TEST_P(Themes, ADisabledControlReadsApartAndStaysReadable) {
    // A clip loaded and discarded: the main window's controls are off, and the
    // crop fields carry the colour the crop reading gave them.
    load(*main, kvtest::h264_clip());
    main->clear_current_video();
    main->widgets.video_track->addItem("0: h264 8-bit ");
    QPushButton* add = nullptr;
    for (auto* button : main->findChildren<QPushButton*>())
        if (button->text().startsWith("Add to Queue")) add = button;
    ASSERT_NE(add, nullptr);
    OwnWindow own;

    const std::vector<std::pair<const char*, QWidget*>> controls = {
        {"the main window's start field", main->widgets.start_time},
        {"the main window's crop field", main->widgets.crop.top},
        {"the video-track combo", main->widgets.video_track},
        {"the main window's Deinterlace box", main->widgets.deinterlace},
        {"the Add to Queue button", add},
        {"the quality tab's custom bitrate field", panel->line_widget("custom_bitrate")},
        {"the quality tab's bitrate combo", panel->combo_widget("bitrate")},
        {"the quality tab's HDR10 box", panel->check_widget("hdr10")},
        {"the quality tab's Bitrate radio", panel->bitrate_radio},
        {"a dialog's field", own.field},
        {"a dialog's check box", own.box},
        {"a dialog's radio", own.second},
    };
    for (const auto& [what, control] : controls) {
        SCOPED_TRACE(what);
        const Ink on = ink_when(control, true);
        const Ink off = ink_when(control, false);
        // The text loses at least a third of its contrast when disabled...
        EXPECT_GE(on.contrast / off.contrast, 1.5) << "enabled " << hex(on.text) << " on " << hex(on.ground) << " "
                                                   << on.contrast << ":1, disabled " << hex(off.text) << " on "
                                                   << hex(off.ground) << " " << off.contrast << ":1";
        // ... and can still be read.
        EXPECT_GE(off.contrast, 2.0) << "disabled " << hex(off.text) << " on " << hex(off.ground);
    }
}

TEST_P(Themes, IndicatorOutlinesStandOutFromWhatIsBehindThem) {
    main->enable_all();
    OwnWindow own;
    ASSERT_TRUE(panel->qp_radio->isChecked());
    main->widgets.deinterlace->setChecked(false);
    main->widgets.remove_metadata->setChecked(true);

    // Radios in both states from their groups; check boxes set either way.
    const std::vector<std::pair<const char*, QAbstractButton*>> radios = {
        {"the quality tab's CRF radio", panel->qp_radio},
        {"the quality tab's Bitrate radio", panel->bitrate_radio},
        {"a dialog's chosen radio", own.first},
        {"a dialog's other radio", own.second},
    };
    const std::vector<std::pair<const char*, QCheckBox*>> boxes = {
        {"the quality tab's HDR10 box", panel->check_widget("hdr10")},
        {"the main window's Deinterlace box", main->widgets.deinterlace},
        {"a dialog's check box", own.box},
    };
    auto expect_outline = [](const std::string& what, QAbstractButton* button) {
        const double c = outline_contrast(button, indicator_of(button));
        EXPECT_GE(c, 3.0) << what << (button->isChecked() ? " (checked)" : " (unchecked)") << ": " << c << ":1";
    };
    for (const auto& [what, radio] : radios) {
        radio->setEnabled(true);
        expect_outline(what, radio);
    }
    for (const auto& [what, box] : boxes) {
        box->setEnabled(true);
        for (const bool checked : {false, true}) {
            box->setChecked(checked);
            expect_outline(what, box);
        }
    }
}

// Every encoder's icon in the encoder list shows on the list's field: a good
// part of it (the lines of a drawn icon, the inner square of a logo) stands
// out at least 3:1 from the field it is drawn on.
TEST_P(Themes, EveryEncoderIconShowsOnTheEncoderList) {
    main->enable_all();
    QComboBox* encoders = main->widgets.convert_to;
    ASSERT_GT(encoders->count(), 0);
    const QRgb field = ink_of(shown(encoders, text_area(encoders))).ground;
    for (int i = 0; i < encoders->count(); ++i) {
        const QImage icon = encoders->itemIcon(i).pixmap(encoders->iconSize()).toImage().convertToFormat(
            QImage::Format_ARGB32);
        if (icon.isNull()) continue;
        int standing_out = 0;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x) {
                const QRgb p = icon.pixel(x, y);
                const double a = qAlpha(p) / 255.0;
                auto over = [a](int c, int g) { return static_cast<int>(std::lround(a * c + (1 - a) * g)); };
                const QRgb drawn = qRgb(over(qRed(p), qRed(field)), over(qGreen(p), qGreen(field)),
                                        over(qBlue(p), qBlue(field)));
                if (contrast(drawn, field) >= 3.0) ++standing_out;
            }
        const double share = static_cast<double>(standing_out) / (icon.width() * icon.height());
        EXPECT_GE(share, 0.05) << encoders->itemText(i).toStdString() << " on " << hex(field) << ": "
                               << share * 100 << "% of its pixels stand out 3:1";
    }
}

// Field outlines, on the panels of the tabs, in the main window and in a
// window of its own.
TEST_P(Themes, ALineEditsAndAComboOutlineStandOutFromWhatIsBehindThem) {
    main->enable_all();
    OwnWindow own;
    auto* advanced = main->video_options->advanced;
    ASSERT_NE(advanced, nullptr);
    const std::vector<std::pair<const char*, QWidget*>> fields = {
        {"the advanced tab's Brightness field", advanced->brightness},
        {"the advanced tab's tone-map combo", advanced->tone_map},
        {"the quality tab's parameters field", panel->line_widget("x265_params")},
        {"the quality tab's preset combo", panel->combo_widget("preset")},
        {"the main window's start field", main->widgets.start_time},
        {"the main window's profile combo", main->widgets.profile_box},
        {"a dialog's field", own.field},
        {"a dialog's combo", own.choice},
    };
    for (int tab : {0, 4}) {
        main->video_options->setCurrentIndex(tab);
        for (const auto& [what, field] : fields) {
            ASSERT_NE(field, nullptr) << what;
            if (!field->isVisible()) continue;
            field->setEnabled(true);
            const double c = outline_contrast(field, field->rect());
            EXPECT_GE(c, 3.0) << what << ": " << c << ":1";
        }
    }
}



// Buttons on a tab page, in the main window and in a window of its own show
// their edge; a focused field its focus mark, in the tabs, the main window
// and a window of its own.
TEST_P(Themes, ButtonOutlinesAndTheFocusMarkStandOutFromWhatIsBehindThem) {
    load(*main, kvtest::h264_clip());
    main->enable_all();
    OwnWindow own;
    auto* options = main->video_options;
    const auto audio_rows = options->audio->audio_rows();
    ASSERT_FALSE(audio_rows.empty());
    struct Shown {
        const char* what;
        int tab;
        QWidget* control;
    };
    const std::vector<Shown> buttons = {
        {"the queue tab's Load Queue", queue_tab, options->queue->load_queue_button},
        {"the audio tab's Conversion", 1, audio_rows.front()->widgets.conversion},
        {"the main window's output folder", 0, main->widgets.output_directory},
        {"a dialog's button", 0, own.button},
    };
    for (const auto& [what, tab, button] : buttons) {
        options->setCurrentIndex(tab);
        ASSERT_TRUE(button && button->isVisible()) << what;
        const double c = outline_contrast(button, button->rect());
        EXPECT_GE(c, 3.0) << what << ": " << c << ":1";
    }
    const std::vector<Shown> fields = {
        {"the advanced tab's Brightness field", 4, options->advanced->brightness},
        {"the quality tab's preset combo", 0, panel->combo_widget("preset")},
        {"the main window's start field", 0, main->widgets.start_time},
        {"a dialog's field", 0, own.field},
    };
    for (const auto& [what, tab, field] : fields) {
        options->setCurrentIndex(tab);
        ASSERT_TRUE(field && field->isVisible()) << what;
        field->activateWindow();
        QApplication::setActiveWindow(field->window());
        field->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        ASSERT_TRUE(field->hasFocus()) << what;
        const double c = outline_contrast(field, field->rect());
        EXPECT_GE(c, 3.0) << what << " with the focus: " << c << ":1";
    }
}

// An empty field turned off differs from an empty one that is on by its
// outline or its fill at least 2:1: in the tabs, in the main window, in a
// window the main window owns (as Settings is) and in one of its own.
TEST_P(Themes, ADisabledFieldIsPlainlyApartFromAnEnabledEmptyOne) {
    main->enable_all();
    OwnWindow own;
    QWidget owned(frame.get(), Qt::Window);
    auto* owned_field = new QLineEdit(&owned);
    (new QVBoxLayout(&owned))->addWidget(owned_field);
    owned.show();
    struct Shown {
        const char* what;
        int tab;
        QLineEdit* field;
    };
    const std::vector<Shown> fields = {
        {"the advanced tab's Brightness field", 4, main->video_options->advanced->brightness},
        {"the main window's start field", 0, main->widgets.start_time},
        {"a field of a window the main window owns", 0, owned_field},
        {"a dialog's field", 0, own.field},
    };
    for (const auto& [what, tab, field] : fields) {
        main->video_options->setCurrentIndex(tab);
        ASSERT_TRUE(field && field->isVisible()) << what;
        field->clear();
        field->setEnabled(true);
        const FieldLook on = look_of(field);
        field->setEnabled(false);
        const FieldLook off = look_of(field);
        const double apart = std::max(contrast(on.outline, off.outline), contrast(on.fill, off.fill));
        EXPECT_GE(apart, 2.0) << what << ": outline " << hex(on.outline) << " against " << hex(off.outline)
                              << ", fill " << hex(on.fill) << " against " << hex(off.fill);
    }
}

// Captions whose colour the theme gives read at 4.5:1, on the tab pages, in
// the main window and in a window of its own.
TEST_P(Themes, CaptionsReadAtFourAndAHalfToOne) {
    main->enable_all();
    OwnWindow own;
    auto caption = [](QWidget* in, const QString& text) -> QLabel* {
        for (QLabel* label : in->findChildren<QLabel*>())
            if (label->text() == text) return label;
        return nullptr;
    };
    auto* options = main->video_options;
    struct Shown {
        const char* what;
        int tab;
        QLabel* label;
    };
    const std::vector<Shown> captions = {
        {"the advanced tab's Brightness caption", 4, caption(options->advanced, "Brightness")},
        {"the queue tab's Priority caption", queue_tab, caption(options->queue, "Priority")},
        {"a dialog's caption", 0, own.caption},
    };
    for (const auto& [what, tab, label] : captions) {
        options->setCurrentIndex(tab);
        ASSERT_TRUE(label && label->isVisible()) << what;
        const Ink ink = ink_of(shown(label, label->contentsRect()));
        EXPECT_GE(ink.contrast, 4.5) << what << ": " << hex(ink.text) << " on " << hex(ink.ground);
    }
}

// Qt's file dialog, opened from a tab as the queue's Save Queue opens it,
// draws each tool button's icon at its own size: the theme's button padding
// leaves it the room.
TEST_P(Themes, TheFileDialogDrawsItsIconsAtTheirSize) {
    main->video_options->setCurrentIndex(queue_tab);
    QFileDialog dialog(main->video_options->queue, "Save Queue", QString::fromStdString(sandbox.root().string()),
                       "Korvane Queue File (*.yaml)");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.show();
    QCoreApplication::processEvents();
    int measured = 0;
    for (QToolButton* button : dialog.findChildren<QToolButton*>()) {
        if (!button->isVisible() || button->icon().isNull()) continue;
        SCOPED_TRACE(button->objectName().toStdString());
        const QRect own = opaque_box(button->icon(), button->iconSize());
        // Inside its outline: the drawn icon, whatever the button's face.
        const QRect drawn = drawn_box(shown(button, button->rect().adjusted(2, 2, -2, -2)));
        EXPECT_GE(drawn.width(), own.width() - 2) << "drawn " << drawn.width() << "x" << drawn.height() << ", the icon "
                                                  << own.width() << "x" << own.height();
        EXPECT_GE(drawn.height(), own.height() - 2) << "drawn " << drawn.width() << "x" << drawn.height()
                                                    << ", the icon " << own.width() << "x" << own.height();
        ++measured;
    }
    EXPECT_GT(measured, 0);
}

INSTANTIATE_TEST_SUITE_P(EachThemeWithASheet, Themes, ::testing::Values("rezu", "dark", "light"),
                         [](const auto& info) { return info.param; });
