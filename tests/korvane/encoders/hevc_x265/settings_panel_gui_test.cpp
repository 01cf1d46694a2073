/*
 * Drives the x265 settings panel through its widgets and checks the controls, the gathered
 * x265Settings record and the main page's counts of refreshes, builds and previews. Most tests set
 * a profile or load a source, build a panel, change a control and read the result back; counts are
 * reset just before the step under test. The extraction tests swap the global starter for a worker
 * thread of their own, which lets them decide when a result arrives. The last test places the
 * panel in a whole main widget and reads the command shown there.
 */
#include "korvane/encoders/hevc_x265/settings_panel.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QThread>

#include <chrono>
#include <thread>

#include "korvane/encoders/common/panel_scene.h"
#include "korvane/models/ffmpeg_settings.h"
#include "korvane/widgets/extraction_threads.h"
#include "korvane/widgets/main_scene.h"
#include "korvane/widgets/panel_factories.h"
#include "korvane/widgets/panels/command_list.h"
#include "support/log_capture.h"
#include "support/test_support.h"

using korvane::x265Settings;
using korvane::encoders::hevc_x265::HEVC;
using kvtest::PanelScene;

namespace {

// Shared helpers for the panel tests, on top of the scene that supplies the app, the counting main
// page, the profile and the dialogs.
class X265Panel : public PanelScene {
protected:
    // The panel takes its values from the profile as it stands at this moment, so a test sets the
    // profile before the call.
    HEVC* build() { return new HEVC(container.get(), *main, app); }
    // Reads the choices as a record without storing them on the current video. The result is a
    // copy, so it keeps its values when the panel changes afterwards.
    static x265Settings gathered(const HEVC& panel) { return *panel.gather().as<x265Settings>(); }
    static korvane::ordered_json dump(const x265Settings& s) { return s.dump(); }
};

// The tick and the enabled state are compared as a pair, because the HDR gate sets both. {true,
// false} is a box the panel has ticked and the user cannot untick.
struct Lock {
    bool checked;
    bool enabled;
    bool operator==(const Lock&) const = default;
};

Lock state(const QCheckBox* box) { return {box->isChecked(), box->isEnabled()}; }

// Not hidden on its own (the tab container around the panel is never shown here).
bool shown(const QWidget* w) { return !w->isHidden(); }

// Lets a failed comparison print "ticked/locked" and the like instead of raw bytes.
std::ostream& operator<<(std::ostream& o, const Lock& l) {
    return o << (l.checked ? "ticked" : "unticked") << (l.enabled ? "/enabled" : "/locked");
}

// Waits for something that arrives through the event loop, such as a signal from a worker thread,
// which is delivered only while this thread processes events. It tries 500 times with 10 ms
// between, so about five seconds, and gives false if the condition never held. It returns as soon
// as the condition is true.
template <class F>
bool soon(F done) {
    for (int i = 0; i < 500; ++i) {
        QCoreApplication::processEvents();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

TEST_F(X265Panel, BuildingThePanelRefreshesNothing) {
    for (const char* name : {"Standard Profile", "UHD HDR10 Film", "1080p Film"}) {
        config().selected_profile = name;
        // The source is loaded before the counts are reset, so what loading causes is not charged
        // to the panel.
        load_source("bt2020nc", 10, true);
        main->reset_counts();
        HEVC* panel = build();
        EXPECT_EQ(main->refreshes, 0) << name;
        EXPECT_EQ(main->builds, 0) << name;
        panel->close();
    }
    // A record far from the defaults: both the tune and the preset drive other controls, and the
    // empty CRF with a bitrate selects bitrate mode. Building from it sets many widgets, and none
    // of that may count as a user change.
    x265Settings odd;
    odd.tune = "zerolatency";
    odd.preset = "placebo";
    odd.bitrate = "3500k";
    odd.crf.reset();
    profile().x265 = odd;
    main->reset_counts();
    build();
    // Neither count goes below zero, so a sum of 0 means both are 0.
    EXPECT_EQ(main->refreshes + main->builds, 0);
}

TEST_F(X265Panel, TheRecordsDefaultsGiveTheDefaultRecord) {
    HEVC* panel = build();
    EXPECT_EQ(text(panel->combo_widget("preset")), "medium");
    EXPECT_EQ(text(panel->combo_widget("tune")), "default");
    EXPECT_EQ(text(panel->combo_widget("profile")), "default");
    EXPECT_EQ(text(panel->combo_widget("pix_fmt")), "10-bit: yuv420p10le");
    EXPECT_EQ(text(panel->combo_widget("aq_mode")), "enabled + auto-variance");
    EXPECT_EQ(text(panel->combo_widget("frame_threads")), "Auto");
    EXPECT_EQ(text(panel->combo_widget("max_mux")), "1024");
    EXPECT_EQ(text(panel->combo_widget("bframes")), "4");
    EXPECT_EQ(text(panel->combo_widget("b_adapt")), "full");
    EXPECT_TRUE(panel->check_widget("intra_smoothing")->isChecked());
    // The item text carries a hint after the number. The comparison of whole records below also
    // shows that the hint is dropped when the value is gathered.
    EXPECT_EQ(text(panel->combo_widget("crf")), "22 (1080p)");
    EXPECT_EQ(*panel->mode, "crf");
    EXPECT_TRUE(panel->qp_radio->isChecked());
    // The custom fields hold a value even while they are locked. They are locked because a listed
    // item is selected, not "Custom".
    EXPECT_EQ(text(panel->line_widget("custom_crf")), "30");
    EXPECT_FALSE(panel->line_widget("custom_crf")->isEnabled());
    EXPECT_EQ(text(panel->line_widget("custom_bitrate")), "3000");
    EXPECT_FALSE(panel->line_widget("custom_bitrate")->isEnabled());
    EXPECT_EQ(text(panel->combo_widget("bitrate")), "3000k   (1920x1080p @ 30fps)");
    EXPECT_EQ(text(panel->combo_widget("bitrate_passes")), "2");
    // Compares whole records as JSON, so a field that no line above looks at still has to come
    // back with its default.
    EXPECT_EQ(dump(gathered(*panel)), dump(x265Settings{}));
    EXPECT_EQ(panel->labels.at("profile")->text(), "Profile");  // the translation key's English text
}

// Checks the values and locks that a preset and a tune together force on four other controls. Some
// tunes add to the preset's value: "slow" alone gives 4 B frames, and with "animation" 6.
TEST_F(X265Panel, PresetAndTuneDriveTheControlsTheyCouple) {
    struct Case {
        const char* preset;
        const char* tune;
        const char* bframes;
        const char* b_adapt;
        const char* aq;
        const char* frame_threads;
        // Whether each driven control stays open to the user. "grain" and "psnr" lock adaptive
        // quantization, while "zerolatency" locks the B frames, B adapt and the frame threads.
        bool aq_on, bframes_on, b_adapt_on, threads_on;
    };
    const Case cases[] = {
        {"ultrafast", "default", "3", "none", "disabled", "Auto", true, true, true, true},
        {"fast", "default", "4", "none", "enabled + auto-variance", "Auto", true, true, true, true},
        {"slow", "default", "4", "full", "enabled + auto-variance", "Auto", true, true, true, true},
        {"veryslow", "default", "8", "full", "enabled + auto-variance", "Auto", true, true, true, true},
        {"medium", "grain", "4", "full", "disabled", "Auto", false, true, true, true},
        {"medium", "psnr", "4", "full", "disabled", "Auto", false, true, true, true},
        {"medium", "zerolatency", "0", "none", "enabled + auto-variance", "1", true, false, false, false},
        {"superfast", "animation", "5", "none", "enabled + auto-variance", "Auto", true, true, true, true},
        {"slow", "animation", "6", "full", "enabled + auto-variance", "Auto", true, true, true, true},
        {"placebo", "animation", "10", "full", "enabled + auto-variance", "Auto", true, true, true, true},
    };
    for (const auto& c : cases) {
        HEVC* panel = build();
        // The user picks the tune first, then the preset.
        panel->combo_widget("tune")->setCurrentText(c.tune);
        // The preset comes second, so it must not wipe out what the tune asked for. In the
        // "medium" rows this pick changes nothing, as that preset is the default, and the tune
        // alone drives the controls.
        panel->combo_widget("preset")->setCurrentText(c.preset);
        const std::string what = std::string(c.preset) + "/" + c.tune;
        EXPECT_EQ(text(panel->combo_widget("bframes")), c.bframes) << what;
        EXPECT_EQ(text(panel->combo_widget("b_adapt")), c.b_adapt) << what;
        EXPECT_EQ(text(panel->combo_widget("aq_mode")), c.aq) << what;
        EXPECT_EQ(text(panel->combo_widget("frame_threads")), c.frame_threads) << what;
        EXPECT_EQ(panel->combo_widget("aq_mode")->isEnabled(), c.aq_on) << what;
        EXPECT_EQ(panel->combo_widget("bframes")->isEnabled(), c.bframes_on) << what;
        EXPECT_EQ(panel->combo_widget("b_adapt")->isEnabled(), c.b_adapt_on) << what;
        EXPECT_EQ(panel->combo_widget("frame_threads")->isEnabled(), c.threads_on) << what;
        panel->close();
    }

    // Back from zerolatency to default unlocks the three at their defaults.
    HEVC* panel = build();
    // By the table above this leaves 0 B frames, "none" and 1 thread, all locked. The way back
    // therefore has to restore values as well as unlock the controls.
    panel->combo_widget("tune")->setCurrentText("zerolatency");
    panel->combo_widget("tune")->setCurrentText("default");
    EXPECT_EQ(text(panel->combo_widget("bframes")), "4");
    EXPECT_EQ(text(panel->combo_widget("b_adapt")), "full");
    EXPECT_EQ(text(panel->combo_widget("frame_threads")), "Auto");
    EXPECT_EQ(text(panel->combo_widget("aq_mode")), "enabled + auto-variance");
    for (const char* name : {"bframes", "b_adapt", "frame_threads", "aq_mode"})
        EXPECT_TRUE(panel->combo_widget(name)->isEnabled()) << name;
}

TEST_F(X265Panel, ACouplingRefreshesOnlyThroughTheControlsItChanges) {
    HEVC* panel = build();
    load_source();
    // Counting starts after the load, so the numbers below come from the two preset picks alone.
    // In the table above the default and "slow" share 4 B frames, "full" and auto-variance.
    main->reset_counts();
    // medium to slow changes none of the driven controls: nothing refreshes.
    panel->combo_widget("preset")->setCurrentText("slow");
    EXPECT_EQ(main->refreshes, 0);
    // slow to placebo moves the maximum B frames: that control refreshes once.
    panel->combo_widget("preset")->setCurrentText("placebo");
    EXPECT_EQ(main->refreshes, 1);
    // A coupled change refreshes the command without the preview step.
    EXPECT_EQ(main->previews, 0);
}

TEST_F(X265Panel, StoredValuesWinOverTheCouplings) {
    // Each value differs from what the couplings would set: "placebo" with "animation" gives 10 B
    // frames, "full", auto-variance and "Auto" threads. If a coupling ran after the stored values
    // were applied, at least one control would show it.
    x265Settings stored;
    stored.preset = "placebo";
    stored.tune = "animation";
    stored.bframes = 3;
    stored.b_adapt = 0;
    stored.aq_mode = 1;
    stored.frame_threads = 5;

    // At construction, from a profile.
    profile().x265 = stored;
    HEVC* built = build();
    // After a profile selection, over a panel built from other values.
    profile().x265 = x265Settings{};
    // Starts from the default record, so the stored values can reach this panel only through
    // update_profile.
    HEVC* selected = build();
    profile().x265 = stored;
    selected->update_profile();
    // And from a queued video's record.
    profile().x265 = x265Settings{};
    // The profile is back at its defaults here, so the values can come only from the video's
    // record, which reload() reads.
    HEVC* reloaded = build();
    load_source()->video_settings.video_encoder_settings = stored;
    reloaded->reload();

    for (HEVC* panel : {built, selected, reloaded}) {
        EXPECT_EQ(text(panel->combo_widget("bframes")), "3");
        EXPECT_EQ(text(panel->combo_widget("b_adapt")), "none");
        EXPECT_EQ(text(panel->combo_widget("aq_mode")), "enabled");
        EXPECT_EQ(text(panel->combo_widget("frame_threads")), "5");
        // The record must agree with what is shown, since it is the record that the command is
        // built from.
        EXPECT_EQ(dump(gathered(*panel)).at("bframes"), 3);
    }
}

// Goes through the conditions that decide the three HDR boxes when a source is loaded.
TEST_F(X265Panel, HdrTenGating) {
    struct Case {
        const char* what;
        const char* pix_fmt;
        const char* color_space;
        bool mastering;
        bool remove_hdr;
        Lock hdr10, hdr10_opt, repeat_headers;
    };
    // The gate is open for 10-bit or 12-bit output of a BT.2020 source whose HDR is kept. With
    // mastering data it then ticks all three boxes and locks two, leaving the optimizations to the
    // user. Without that data the boxes are unticked and free. When the gate is closed, the HDR10
    // box and its optimizations are locked off, but repeated headers remain a free choice.
    const Case cases[] = {
        {"HDR10 source", "10-bit: yuv420p10le", "bt2020nc", true, false, {true, false}, {true, true}, {true, false}},
        {"12-bit HDR10 source", "12-bit: yuv420p12le", "bt2020nc", true, false, {true, false}, {true, true},
         {true, false}},
        {"BT.2020 without mastering data", "10-bit: yuv420p10le", "bt2020nc", false, false, {false, true},
         {false, true}, {false, true}},
        {"8-bit output", "8-bit: yuv420p", "bt2020nc", true, false, {false, false}, {false, false}, {false, true}},
        {"10-bit BT.709", "10-bit: yuv420p10le", "bt709", true, false, {false, false}, {false, false},
         {false, true}},
        {"HDR removed", "10-bit: yuv420p10le", "bt2020nc", true, true, {false, false}, {false, false},
         {false, true}},
    };
    for (const auto& c : cases) {
        HEVC* panel = build();
        load_source(c.color_space, 10, c.mastering);
        // The HDR removal and the pixel format are in place before new_source, which works out the
        // gate from them.
        main->hdr_removed = c.remove_hdr;
        panel->combo_widget("pix_fmt")->setCurrentText(c.pix_fmt);
        // Reset after the format pick, so a preview caused by that pick cannot satisfy the check
        // below.
        main->reset_counts();
        panel->new_source();
        EXPECT_EQ(state(panel->check_widget("hdr10")), c.hdr10) << c.what;
        EXPECT_EQ(state(panel->check_widget("hdr10_opt")), c.hdr10_opt) << c.what;
        EXPECT_EQ(state(panel->check_widget("repeat_headers")), c.repeat_headers) << c.what;
        EXPECT_GE(main->previews, 1) << c.what;
        // The flag has to be down again when new_source returns, whichever way the gate went.
        EXPECT_FALSE(panel->updating_settings);
        panel->close();
    }
}

TEST_F(X265Panel, BitDepthChangesTurnTheGateBackAndForth) {
    HEVC* panel = build();
    load_source("bt2020nc", 10, true);
    panel->new_source();
    const Lock on{true, false};
    EXPECT_EQ(state(panel->check_widget("hdr10")), on);
    EXPECT_EQ(state(panel->check_widget("hdr10_opt")), (Lock{true, true}));
    EXPECT_EQ(state(panel->check_widget("repeat_headers")), on);
    // The source stays the same through this test and only the output depth moves. The gate must
    // close at 8 bits and then, at 10, tick the boxes again from the source's data, not leave them
    // as the closed gate set them.
    panel->combo_widget("pix_fmt")->setCurrentText("8-bit: yuv420p");
    EXPECT_EQ(state(panel->check_widget("hdr10")), (Lock{false, false}));
    EXPECT_EQ(state(panel->check_widget("hdr10_opt")), (Lock{false, false}));
    EXPECT_EQ(state(panel->check_widget("repeat_headers")), (Lock{false, true}));
    panel->combo_widget("pix_fmt")->setCurrentText("10-bit: yuv420p10le");
    EXPECT_EQ(state(panel->check_widget("hdr10")), on);
    EXPECT_EQ(state(panel->check_widget("hdr10_opt")), (Lock{true, true}));

    // With HDR removed a bit-depth change keeps the two locked off.
    main->hdr_removed = true;
    // Makes the panel take in the removed HDR. The 12-bit pick that follows would open the gate
    // for this source if the removal were not considered again.
    panel->setting_change();
    panel->combo_widget("pix_fmt")->setCurrentText("12-bit: yuv420p12le");
    EXPECT_EQ(state(panel->check_widget("hdr10")), (Lock{false, false}));
    EXPECT_EQ(state(panel->check_widget("hdr10_opt")), (Lock{false, false}));
}

TEST_F(X265Panel, WithoutASourceTheGateChangesNothing) {
    HEVC* panel = build();
    // No source is loaded in this test. With one, the 8-bit pick below would untick and lock this
    // box; here it has to stay as the user left it.
    panel->check_widget("hdr10")->setChecked(true);
    panel->combo_widget("pix_fmt")->setCurrentText("8-bit: yuv420p");
    panel->setting_change();
    EXPECT_EQ(state(panel->check_widget("hdr10")), (Lock{true, true}));
    EXPECT_EQ(main->previews, 0);
}

TEST_F(X265Panel, AProfileItemWithItsTrailingBlankIsKept) {
    HEVC* panel = build();
    load_source();
    // The blank is part of the item's text, and the record must carry it unchanged, because a
    // stored profile is later looked up by exact text.
    panel->combo_widget("profile")->setCurrentText("main422-10 ");
    EXPECT_EQ(gathered(*panel).profile, "main422-10 ");

    // Without the blank the stored text is not an item: "default" and a log line.
    kvtest::LogCapture log{"korvane", kvtest::level_bar_message};
    x265Settings stored;
    stored.profile = "main422-10";
    profile().x265 = stored;
    // The log capture is already running here, since the message is written while the panel is
    // being built.
    HEVC* other = build();
    EXPECT_EQ(text(other->combo_widget("profile")), "default");
    // The expected text stops after the second item, so additions further down the list do not
    // break the test.
    EXPECT_NE(log.text().find("ERROR|Could not set default for profile to main422-10 as it's not in the list: "
                              "['default', 'main'"),
              std::string::npos)
        << log.text();
}

TEST_F(X265Panel, PixelFormatsAreFoundByTheirFormat) {
    x265Settings stored;
    // The record holds the bare format, while the item reads "10-bit 422: yuv422p10le". The lookup
    // has to match the part after the colon, and gathering has to cut the item back to it.
    stored.pix_fmt = "yuv422p10le";
    profile().x265 = stored;
    EXPECT_EQ(text(build()->combo_widget("pix_fmt")), "10-bit 422: yuv422p10le");

    auto video = load_source();
    // The same lookup on the other path: here the format comes from the video's own record through
    // reload().
    stored.pix_fmt = "yuv444p10le";
    video->video_settings.video_encoder_settings = stored;
    HEVC* panel = build();
    panel->reload();
    EXPECT_EQ(text(panel->combo_widget("pix_fmt")), "10-bit 444: yuv444p10le");
    EXPECT_EQ(gathered(*panel).pix_fmt, "yuv444p10le");
}

TEST_F(X265Panel, TheChoicesAreWrittenAsTheRecordWantsThem) {
    // The round trip of every choice is the shared one over every panel; these are x265's own values.
    HEVC* panel = build();
    // BT.2020 without mastering data leaves the HDR boxes unticked and free, so the panel forces
    // none of them.
    load_source("bt2020nc", 10, false);
    panel->combo_widget("aq_mode")->setCurrentText("enabled + av + edge");
    panel->combo_widget("frame_threads")->setCurrentText("3");
    panel->combo_widget("b_adapt")->setCurrentText("fast");
    // One text with a colon between the parameters becomes a list of two entries in the record.
    panel->line_widget("x265_params")->setText("level-idc=4.1:rc-lookahead=10");
    // The blanks around the path are dropped, but the one inside it must stay.
    panel->line_widget("hdr10plus_metadata")->setText("  /media/meta data.json ");
    panel->ffmpeg_extras_widget->setText(" -g 48 ");
    panel->bitrate_radio->click();
    // "Custom" makes the typed number count. "4500" is stored as "4500k", with the unit added when
    // the value is gathered.
    panel->combo_widget("bitrate")->setCurrentText("Custom");
    panel->line_widget("custom_bitrate")->setText("4500");
    panel->combo_widget("bitrate_passes")->setCurrentText("1");

    const x265Settings first = gathered(*panel);
    EXPECT_EQ(first.x265_params, (std::vector<std::string>{"level-idc=4.1", "rc-lookahead=10"}));
    EXPECT_EQ(first.hdr10plus_metadata, "/media/meta data.json");
    EXPECT_EQ(first.extra, "-g 48");
    EXPECT_EQ(first.bitrate, "4500k");
    // The record says which mode is in use by which value is set: in bitrate mode the CRF is
    // empty, and in CRF mode the bitrate is.
    EXPECT_FALSE(first.crf);
    EXPECT_EQ(first.bitrate_passes, 1);
    EXPECT_EQ(first.aq_mode, 4);
    EXPECT_EQ(first.frame_threads, 3);
    EXPECT_EQ(first.b_adapt, 1);

    // A custom CRF keeps its fraction.
    panel->qp_radio->click();
    panel->combo_widget("crf")->setCurrentText("Custom");
    panel->line_widget("custom_crf")->setText("22.5");
    const x265Settings crf = gathered(*panel);
    EXPECT_EQ(crf.crf, korvane::Number(22.5));
    EXPECT_FALSE(crf.bitrate);
}

TEST_F(X265Panel, TheHdrTenPlusFileComesFromTheDialog) {
    HEVC* panel = build();
    load_source();
    // Cancelled: nothing changes.
    main->reset_counts();
    // An empty list of paths stands for a cancelled dialog. The scene answers the panel's requests
    // from this queue, so the answer is pushed before the call.
    dialogs.paths.push_back({});
    panel->dhdr10_update();
    EXPECT_EQ(text(panel->line_widget("hdr10plus_metadata")), "");
    EXPECT_EQ(main->refreshes, 0);
    // Has to stop the test if no request was made, because the first one is read next.
    ASSERT_EQ(dialogs.of_kind<korvane::FileRequest>().size(), 1u);
    const auto request = dialogs.of_kind<korvane::FileRequest>()[0];
    EXPECT_EQ(request.caption, "hdr10_metadata");
    EXPECT_EQ(request.filter, "HDR10+ Metadata (*.json)");

    dialogs.paths.push_back({"/media/metadata.json"});
    panel->dhdr10_update();
    EXPECT_EQ(text(panel->line_widget("hdr10plus_metadata")), "/media/metadata.json");
    EXPECT_EQ(main->refreshes, 2);  // the field's own, then one with the preview step
    EXPECT_EQ(main->previews, 1);
}

// ---- the HDR10+ extraction -----------------------------------------------------------------

namespace {

// Reports one progress line, then waits until released and reports the file.
class HeldExtraction : public korvane::ExtractHDR10 {
public:
    HeldExtraction(korvane::KorvaneApp& app, korvane::MainPage& page, std::string file)
        : ExtractHDR10(app, page), file_(std::move(file)) {}
    // Starts with no permits, so run() blocks until the test releases it. A release that comes
    // before the wait is counted and not lost.
    QSemaphore release;

protected:
    // Runs on the worker thread. The receiving panel lives on the test's thread, so both signals
    // are queued and take effect only when that thread processes events.
    void run() override {
        emit progress_line("frame=   12 fps=3.0");
        release.acquire();
        emit extraction_ended(QString::fromStdString(file_));
    }

private:
    std::string file_;
};

}  // namespace

// Puts a held worker in place of the real extraction. A test clicks the button, checks the busy
// state for as long as it likes, then releases the worker.
class X265Extraction : public X265Panel {
protected:
    void SetUp() override {
        X265Panel::SetUp();
        kvtest::write_file(dir / "metadata.json", "{}");
        // The starter is global, so the old one is kept and put back in TearDown. The replacement
        // captures this fixture and must not outlive it.
        saved = korvane::hdr10plus_starter();
        korvane::hdr10plus_starter() = [this](korvane::KorvaneApp& app, korvane::MainPage& page) {
            // The tracking pointer does not own the worker. It turns null when the worker is
            // deleted, which the tests and TearDown rely on.
            started = new HeldExtraction(app, page, (dir / "metadata.json").string());
            return started.data();
        };
    }
    void TearDown() override {
        // A test may end with its worker still blocked. Releasing and waiting here ends the thread
        // before the objects it uses are torn down; a second release does no harm.
        if (started) {
            started->release.release();
            started->wait();
        }
        korvane::hdr10plus_starter() = saved;
        X265Panel::TearDown();
    }
    HEVC* hdr10_plus_panel() {
        HEVC* panel = build();
        // A list with one entry marks the source as having HDR10+ data. It is set before
        // new_source, which decides from it whether the extract button is shown.
        load_source("bt2020nc", 10, true)->hdr10_plus = {0};
        panel->new_source();
        return panel;
    }

    kvtest::TempDir dir{"kv_hdr10plus"};
    korvane::Hdr10PlusStarter saved;
    QPointer<HeldExtraction> started;
};

TEST_F(X265Extraction, TheButtonShowsOnlyForAnHdrTenPlusSource) {
    HEVC* panel = build();
    panel->show();
    load_source("bt2020nc", 10, true);
    panel->new_source();
    EXPECT_FALSE(shown(panel->hdr10plus->extract_button));
    // The same video is changed in place, so the second new_source call is what makes the panel
    // look at it again.
    app.korvane.current_video->hdr10_plus = {0};
    panel->new_source();
    EXPECT_TRUE(shown(panel->hdr10plus->extract_button));
}

TEST_F(X265Extraction, AFinishedExtractionFillsThePath) {
    HEVC* panel = hdr10_plus_panel();
    panel->show();
    panel->hdr10plus->extract_button->click();
    ASSERT_TRUE(started);
    EXPECT_FALSE(shown(panel->hdr10plus->extract_button));
    EXPECT_TRUE(shown(panel->hdr10plus->extract_label));
    // The worker is still held after its progress line, so this text stays in place until the
    // release below and the check does not race with the end.
    ASSERT_TRUE(soon([&] { return panel->hdr10plus->ffmpeg_level->text() == "frame=   12 fps=3.0"; }));
    started->release.release();
    // Filling the path also ends the busy state, so the button, the label and the progress text
    // can be checked right after this wait.
    ASSERT_TRUE(soon([&] { return !text(panel->line_widget("hdr10plus_metadata")).empty(); }));
    EXPECT_EQ(text(panel->line_widget("hdr10plus_metadata")), (dir / "metadata.json").string());
    EXPECT_TRUE(shown(panel->hdr10plus->extract_button));
    EXPECT_FALSE(shown(panel->hdr10plus->extract_label));
    EXPECT_TRUE(panel->hdr10plus->ffmpeg_level->text().isEmpty());
}

TEST_F(X265Extraction, AResultAfterANewSourceIsDropped) {
    HEVC* panel = hdr10_plus_panel();
    panel->hdr10plus->extract_button->click();
    ASSERT_TRUE(started);
    // The worker is asked to stop but ignores that and still reports its file, which gives the
    // late result this test needs.
    panel->new_source();  // another source loaded meanwhile
    EXPECT_TRUE(started->stopped());
    HeldExtraction* late = started;
    late->release.release();
    // Once the thread has ended, its result is already queued for the panel. Without this wait the
    // loop below could finish before the signal was sent.
    late->wait();
    // There is no condition to wait for when nothing should happen, so a fixed number of rounds
    // gives the queued result its chance to arrive.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(text(panel->line_widget("hdr10plus_metadata")), "");
}

TEST_F(X265Extraction, AResultAfterThePanelClosedIsDropped) {
    HEVC* panel = hdr10_plus_panel();
    // Fetched before the panel closes and read before it is deleted, because the field belongs to
    // the panel.
    QLineEdit* field = panel->line_widget("hdr10plus_metadata");
    panel->hdr10plus->extract_button->click();
    ASSERT_TRUE(started);
    panel->close();
    HeldExtraction* late = started;
    late->release.release();
    late->wait();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(text(field), "");
    // Deleted after its worker has ended. The rounds that follow would deliver anything still
    // addressed to the panel.
    delete panel;  // and nothing is left pointing at it
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

namespace {

// Ends without reporting anything, as a run whose tool cannot start.
class SilentExtraction : public korvane::ExtractHDR10 {
public:
    using ExtractHDR10::ExtractHDR10;

protected:
    // Returns at once without the signal that carries a file, so the end of the thread itself is
    // the only thing the panel can react to.
    void run() override {}
};

}  // namespace

TEST_F(X265Extraction, AnExtractionThatEndsWithoutAResultStillEndsTheBusyState) {
    QPointer<SilentExtraction> silent;
    // Replaces the starter that SetUp installed, and TearDown still puts back the one saved before
    // both. The local pointer is captured by reference and has to live until the click has been
    // handled.
    korvane::hdr10plus_starter() = [&silent](korvane::KorvaneApp& app, korvane::MainPage& page) {
        silent = new SilentExtraction(app, page);
        return silent.data();
    };
    HEVC* panel = hdr10_plus_panel();
    panel->show();
    panel->hdr10plus->extract_button->click();
    ASSERT_TRUE(silent);
    ASSERT_TRUE(soon([&] { return shown(panel->hdr10plus->extract_button); }));
    EXPECT_FALSE(shown(panel->hdr10plus->extract_label));
    // The fixture's own pointer stays null in this test, so TearDown waits for nothing and the
    // thread is joined here. The pointer may be null by now if the worker has already been
    // deleted.
    if (silent) silent->wait();
}

// ---- in the main widget ---------------------------------------------------------------------

namespace {

class X265InMain : public kvtest::MainScene {
protected:
    // Gives the last command of the list on show, or an empty string when there is none, so the
    // searches below fail with a readable message instead of reading past the list.
    std::string shown_line(const kvtest::CountingMain& main) {
        const auto& commands = main.video_options->commands->commands;
        return commands.empty() ? std::string() : commands.back().command;
    }
};

}  // namespace

TEST_F(X265InMain, ThePanelDrivesTheShownCommands) {
    // The factories are attached before the main widget is made, as that widget gets its encoder
    // panels from them.
    korvane::attach_panel_factories(app);
    auto main = make_main();
    load(*main, kvtest::full_hd_clip());
    // The cast gives null if the current settings belong to another encoder, and the assertion
    // then ends the test before the panel is used.
    auto* panel = dynamic_cast<HEVC*>(main->video_options->current_settings);
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(shown_line(*main).find("-crf:v 22"), std::string::npos) << shown_line(*main);

    // A user change: one refresh, and the line follows.
    main->refreshes = 0;
    panel->combo_widget("aq_mode")->setCurrentText("enabled");
    EXPECT_EQ(main->refreshes, 1);
    EXPECT_NE(shown_line(*main).find("aq-mode=1"), std::string::npos) << shown_line(*main);

    // A profile selection builds the panel anew from it, under one refresh at the end.
    main->refreshes = 0;
    // Replaces the current panel, so the earlier pointer must not be used after this line and is
    // fetched again below.
    main->widgets.profile_box->setCurrentText("UHD HDR10 Film");
    EXPECT_EQ(main->refreshes, 1);
    panel = dynamic_cast<HEVC*>(main->video_options->current_settings);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->combo_widget("preset")->currentText(), "slow");
    EXPECT_EQ(panel->combo_widget("crf")->currentText(), "18");
    // The shown command has to follow the new panel too: the CRF goes from 22 to 18 without any
    // control being touched.
    EXPECT_NE(shown_line(*main).find("-crf:v 18"), std::string::npos) << shown_line(*main);
    EXPECT_NE(shown_line(*main).find("-preset:v slow"), std::string::npos) << shown_line(*main);
}
