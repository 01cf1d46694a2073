/*
 * Switches encoders, profiles and videos under the tab container and checks the tabs, panel, icons
 * and settings records that result. Most cases stand the container on FakePage, which supplies the
 * encoder choice and notes what the container asks of it. They share the application's current
 * video and configuration, set before the container is called, since it reads them as it works.
 * The last case builds whole windows instead and compares text snapshots of the quality panel and
 * the Tab order, taken at start-up and again after a switch away and back.
 */
#include "korvane/widgets/video_options.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTabBar>

#include <map>
#include <set>

#include "korvane/encoders/common/plugin.h"
#include "korvane/widgets/panels/advanced_panel.h"
#include "korvane/widgets/resources.h"
#include "tarvik/errors.h"
#include "korvane/widgets/container.h"
#include "korvane/widgets/generic_quality_panel.h"
#include "korvane/widgets/main/main_page.h"
#include "korvane/widgets/main_scene.h"
#include "korvane/widgets/panel_factories.h"

using kvtest::MainScene;

namespace {

// The least page a tab container needs: an encoder list of one entry and counters.
class FakePage : public korvane::MainPage {
public:
    FakePage(korvane::KorvaneApp& app) : MainPage(nullptr, app) {}
    std::string chosen = "HEVC (x265)";
    int refreshes = 0;
    int selected_position = -1;

    void page_update(bool, bool) override { ++refreshes; }
    bool build_commands() override { return false; }
    std::string output_video() const override { return "/out/video.mkv"; }
    bool remove_hdr() const override { return false; }
    std::string convert_to() const override { return chosen; }
    std::shared_ptr<const korvane::EncoderPlugin> current_encoder() const override {
        // A video's own settings record outranks `chosen`: in the queued video's case the record
        // names AVC (x264) while `chosen` still says HEVC (x265), and the first is returned. A
        // missing video or an empty record falls through to `chosen`.
        const auto& video = app.korvane.current_video;
        if (video && video->video_settings.video_encoder_settings)
            return app.korvane.encoders->at(video->video_settings.video_encoder_settings->name);
        return app.korvane.encoders->at(chosen);
    }
    void select_encoder(int position) override { selected_position = position; }
};

class Tabs : public MainScene {
protected:
    void SetUp() override {
        MainScene::SetUp();
        fake = std::make_unique<FakePage>(app);
        container = new korvane::VideoOptions(*fake, app, {});  // the page owns it
        // The queue tab's start-up check asks for one (the main widget ignores
        // refreshes until its start-up has finished).
        fake->refreshes = 0;
    }
    void TearDown() override {
        // The page takes the container with it and still refers to `app`, so it goes before the
        // base class tears the scene down. `container` dangles from here on.
        fake.reset();
        MainScene::TearDown();
    }
    // The user picks an encoder: the page's list changes, then the container follows.
    void pick(const std::string& name) {
        // current_encoder() reads `chosen`, so it has to change before the container is told.
        fake->chosen = name;
        container->change_conversion(name);
    }
    // Both ends are included: shown(1, 3) gives three values. A tab counts as shown only when it
    // is visible and enabled.
    std::vector<bool> shown(int first, int last) {
        std::vector<bool> out;
        for (int i = first; i <= last; ++i) out.push_back(container->isTabVisible(i) && container->isTabEnabled(i));
        return out;
    }
    // The panel a tab shows, inside the scroll area that holds it.
    QWidget* panel_of(int index) const {
        auto* page = qobject_cast<QScrollArea*>(container->widget(index));
        return page ? page->widget() : nullptr;
    }
    std::unique_ptr<FakePage> fake;
    korvane::VideoOptions* container = nullptr;
};

std::set<std::string> as_set(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }

}  // namespace

TEST_F(Tabs, SwitchingToGifHidesTheTrackTabsAndBackShowsThem) {
    container->setCurrentIndex(4);
    pick("GIF");
    EXPECT_EQ(shown(1, 3), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(container->currentIndex(), 0);
    auto* panel = dynamic_cast<korvane::GenericQualityPanel*>(panel_of(0));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel, container->current_settings);
    EXPECT_EQ(panel->profile_name, "gif");
    EXPECT_EQ(container->tabText(0), "Quality");
    // The track tabs are hidden, not removed, so the indexes of the others stay valid.
    EXPECT_EQ(container->count(), 9);
    EXPECT_EQ(fake->refreshes, 1);

    container->setCurrentIndex(5);
    pick("HEVC (x265)");
    EXPECT_EQ(shown(1, 3), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(container->currentIndex(), 0);
    EXPECT_EQ(dynamic_cast<korvane::GenericQualityPanel*>(panel_of(0))->profile_name, "x265");
}

TEST_F(Tabs, StickyTabsKeepTheOpenTab) {
    config().sticky_tabs = true;
    container->setCurrentIndex(1);
    pick("AVC (x264)");
    EXPECT_EQ(container->currentIndex(), 1);
    pick("HEVC (x265)");
    EXPECT_EQ(container->currentIndex(), 1);
    container->show_queue();
    container->show_status();
    EXPECT_EQ(container->currentIndex(), 1);

    // The option is changed on a container already built, so it has to be read at each call and
    // not kept from construction.
    config().sticky_tabs = false;
    container->show_queue();
    EXPECT_EQ(container->tabText(container->currentIndex()), "Encoding Queue");
    container->show_status();
    EXPECT_EQ(container->tabText(container->currentIndex()), "Encoding Status");
}

TEST_F(Tabs, AnUnregisteredEncoderChangesNothing) {
    // Only the address is kept: the same panel object must still be in place after the throw, and
    // the page must not have been asked to refresh.
    auto* before = container->current_settings;
    EXPECT_THROW(container->change_conversion("Imaginary (x999)"), tarvik::KeyError);
    EXPECT_EQ(container->current_settings, before);
    EXPECT_EQ(fake->refreshes, 0);
}

TEST_F(Tabs, AConcatenationSourceWarnsOfAnEncoderThatCannotJoin) {
    auto video = std::make_shared<korvane::Video>();
    video->source = "/videos/list.txt";
    video->concat = true;
    app.korvane.current_video = video;
    pick("GIF");
    // The warning does not block the switch: one error is raised, and the record names GIF all the
    // same.
    const auto errors = dialogs.of_kind<korvane::ErrorRequest>();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "This encoder, GIF does not support concatenating files together");
    // The settings record follows the panel.
    EXPECT_EQ(video->video_settings.video_encoder_settings->name, "GIF");
    pick("HEVC (x265)");
    EXPECT_EQ(dialogs.of_kind<korvane::ErrorRequest>().size(), 1u);
}

TEST_F(Tabs, TheClickedTabAloneHasTheSelectedIcon) {
    const QString selected_icon = QString::fromStdString(korvane::get_icon("rezu-audio", "selected"));
    container->change_tab(1);
    // QIcon has no comparison of its own, so the icons are compared as images drawn at 24x24.
    const auto audio_icon = container->tabIcon(1).pixmap(24, 24).toImage();
    EXPECT_EQ(audio_icon, QIcon(selected_icon).pixmap(24, 24).toImage());
    container->change_tab(-1);  // outside the tabs: unchanged
    EXPECT_EQ(container->tabIcon(1).pixmap(24, 24).toImage(), audio_icon);
    container->change_tab(2);
    EXPECT_NE(container->tabIcon(1).pixmap(24, 24).toImage(), audio_icon);
}

TEST_F(Tabs, AudioFormatsOfAnEncoder) {
    // `own` sets a list and `none` leaves it unset, which selects FFmpeg's encoders instead.
    // Narrowing turns aac, opus, eac3 into aac and eac3, and drops pcm_s16le from FFmpeg's list
    // while libopus stays.
    korvane::EncoderPlugin own;
    own.audio_formats = std::vector<std::string>{"aac", "opus", "eac3"};
    korvane::EncoderPlugin none;
    struct Case {
        const char* what;
        const korvane::EncoderPlugin* plugin;
        bool sane;
        std::set<std::string> expected;
    };
    const Case cases[] = {
        {"FFmpeg's encoders, narrowed", &none, true, {"aac", "libopus"}},
        {"FFmpeg's encoders", &none, false, {"aac", "libopus", "pcm_s16le"}},
        {"the plug-in's list, narrowed", &own, true, {"aac", "eac3"}},
        {"the plug-in's list", &own, false, {"aac", "opus", "eac3"}},
    };
    for (const auto& c : cases) {
        config().use_sane_audio = c.sane;
        EXPECT_EQ(as_set(container->audio_formats(c.plugin)), c.expected) << c.what;
    }
    // GIF lists none of its own: FFmpeg's count.
    config().use_sane_audio = true;
    pick("GIF");
    EXPECT_EQ(as_set(container->audio_formats()), (std::set<std::string>{"aac", "libopus"}));
}

TEST_F(Tabs, WithoutAVideoOnlyThePanelFollowsTheProfile) {
    container->get_settings();
    container->new_source();
    EXPECT_FALSE(app.korvane.current_video);
    // The profile is changed without telling the container; update_profile() is what has to bring
    // "slow" into the panel.
    korvane::x265Settings chosen;
    chosen.preset = "slow";
    config().profile().x265 = chosen;
    container->update_profile();
    auto* panel = dynamic_cast<korvane::GenericQualityPanel*>(container->current_settings);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->record().as<korvane::x265Settings>()->preset, "slow");
}

TEST_F(Tabs, AQueuedVideoComesBackWithItsEncoder) {
    auto video = std::make_shared<korvane::Video>();
    video->source = "/videos/in.mkv";
    korvane::x264Settings queued;
    queued.preset = "veryslow";
    video->video_settings.video_encoder_settings = queued;
    video->video_settings.video_title = "A Title";
    app.korvane.current_video = video;
    container->reload();
    EXPECT_FALSE(container->reloading);
    // Counts the entries ahead of AVC (x264) in the registry. Were the name absent, the count
    // would end at the registry's size, which is no valid position.
    int position = 0;
    for (const auto& [name, plugin] : *app.korvane.encoders) {
        if (name == "AVC (x264)") break;
        ++position;
    }
    EXPECT_EQ(fake->selected_position, position);  // its place in the registry's order
    auto* panel = dynamic_cast<korvane::GenericQualityPanel*>(container->current_settings);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->profile_name, "x264");
    EXPECT_EQ(panel->record().as<korvane::x264Settings>()->preset, "veryslow");
    EXPECT_EQ(container->advanced->video_title->text(), "A Title");
    // Gathering keeps the queued record.
    container->get_settings();
    EXPECT_EQ(video->video_settings.video_encoder_settings.as<korvane::x264Settings>()->preset, "veryslow");
}

TEST_F(Tabs, TabReachesEachPageAfterTheControlsOfItsPanel) {
    // The place of each widget in the window's Tab order.
    auto order = [&] {
        std::map<const QWidget*, int> at;
        QWidget* top = container->window();
        int i = 0;
        // The focus chain is a ring, so the walk ends on meeting `top` again; `top` itself gets no
        // place.
        for (QWidget* w = top->nextInFocusChain(); w && w != top; w = w->nextInFocusChain()) at[w] = i++;
        return at;
    };
    auto check = [&](const char* when) {
        // Rebuilt on each check, since a switch of encoder changes the quality panel and with it
        // the chain.
        const auto at = order();
        for (int tab = 0; tab < container->count(); ++tab) {
            QWidget* page = container->widget(tab);
            QWidget* panel = panel_of(tab);
            ASSERT_NE(panel, nullptr) << when;
            int controls = 0;
            for (QWidget* w : panel->findChildren<QWidget*>()) {
                // A combo's list is a window of its own.
                if (w->focusPolicy() == Qt::NoFocus || w->window() != page->window()) continue;
                ++controls;
                // The control must come earlier in the chain than its page. at() throws for a
                // widget outside the chain, which fails the case too.
                EXPECT_LT(at.at(w), at.at(page)) << when << ": tab " << tab << ", " << w->metaObject()->className();
            }
            // Guards against an empty loop: without a control to compare, the quality tab would
            // pass untested. Other tabs may hold none.
            if (tab == 0) {
                EXPECT_GT(controls, 0) << when;
            }
        }
    };
    check("built");
    pick("AV1 (SVT AV1)");
    check("after a switch");
}

namespace {

// A widget by its path of class names, object names and texts under `top`.
std::string path_of(const QWidget* w, const QWidget* top) {
    std::string out;
    // Climbs from the widget and puts each part in front, stopping short of `top`: a QCheckBox
    // named a in a plain QWidget gives QWidget/QCheckBox:a. Addresses are left out, so paths from
    // two panels can be compared.
    for (const QWidget* x = w; x && x != top; x = x->parentWidget()) {
        std::string part = x->metaObject()->className();
        if (!x->objectName().isEmpty()) part += ":" + x->objectName().toStdString();
        out = part + (out.empty() ? "" : "/" + out);
    }
    return out;
}

// The first matching kind decides the text, and other widgets give an empty one but still get
// their marks. A ticked, disabled box labelled Fast reads "Fast [x] (off)".
std::string value_of(const QWidget* w) {
    QString text;
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text() + (b->isChecked() ? " [x]" : " [ ]");
    else if (auto* c = qobject_cast<const QComboBox*>(w))
        text = c->currentText() + " of " + QString::number(c->count());
    else if (auto* l = qobject_cast<const QLineEdit*>(w)) text = l->text() + " | " + l->placeholderText();
    else if (auto* s = qobject_cast<const QAbstractSpinBox*>(w)) text = s->text();
    else if (auto* l = qobject_cast<const QLabel*>(w)) text = l->text();
    // isHidden() tells a widget hidden by itself from one whose parent is out of view, so a closed
    // tab does not mark its controls.
    return text.toStdString() + (w->isEnabled() ? "" : " (off)") + (w->isHidden() ? " (hidden)" : "");
}

// Every control of the panel with what it shows.
std::vector<std::string> shown_by(const QWidget* panel) {
    std::vector<std::string> out;
    for (const QWidget* w : panel->findChildren<QWidget*>()) out.push_back(path_of(w, panel) + " = " + value_of(w));
    return out;
}

// The controls Tab visits on the open tab, in their order.
std::vector<std::string> tab_stops(QWidget* top) {
    std::vector<std::string> out;
    // Passes over widgets that Tab cannot reach, hand their focus to a proxy, are disabled, or sit
    // on a tab that is not open, which isVisibleTo() reports as not visible.
    for (QWidget* w = top->nextInFocusChain(); w && w != top; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isVisibleTo(top) && w->isEnabled())
            out.push_back(path_of(w, top) + " " + value_of(w));
    return out;
}

}  // namespace

class FirstProfile : public MainScene {};

TEST_F(FirstProfile, TheQualityPanelAtStartShowsWhatOneBuiltForTheProfileShows) {
    korvane::attach_panel_factories(app);
    std::vector<std::string> encoders;
    for (const auto& [name, plugin] : *app.korvane.encoders) encoders.push_back(name);
    for (const auto& encoder : encoders) {
        // Set before the window is built, so that its first panel is already the one for this
        // encoder.
        config().profile().encoder = encoder;
        korvane::Container window(app, tarvik::Platform::Linux);
        window.show();
        korvane::VideoOptions& tabs = *window.main->video_options;
        const auto at_start = shown_by(tabs.current_settings);
        const auto order_at_start = tab_stops(&window);

        // The detour makes the container go to another panel and back: the first encoder goes by
        // way of the second, the others by way of the first. This needs at least two registered
        // encoders.
        tabs.change_conversion(encoder == encoders[0] ? encoders[1] : encoders[0]);
        tabs.change_conversion(encoder);
        // Loads the profile's values into the panel again, so that both snapshots show the same
        // settings.
        tabs.update_profile();
        EXPECT_EQ(shown_by(tabs.current_settings), at_start) << encoder;
        EXPECT_EQ(tab_stops(&window), order_at_start) << encoder;
    }
}
