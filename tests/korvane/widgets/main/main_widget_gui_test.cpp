/*
 * Drives a real main widget through its controls and checks what follows: the fields shown, the
 * saved configuration, the loaded video's settings and the command lines built from them. Each
 * test sets up the configuration, encoder panels or queues it needs, then calls make_main(), and
 * where a source matters loads a clip. Changes made in a control run the widget's own handlers, so
 * the tests watch two shared values closely: the refresh counter, which must rise once per change,
 * and the loading flag, which must be down again afterwards. Worker messages arrive through queues
 * and are waited for.
 */
#include "korvane/widgets/main/main_widget.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTabBar>

#include <algorithm>
#include <regex>

#include "korvane/encoders/common/plugin.h"
#include "korvane/widgets/encoder_panel.h"
#include "korvane/widgets/generic_quality_panel.h"
#include "korvane/widgets/main/main_tables.h"
#include "korvane/widgets/panels/command_list.h"
#include "korvane/widgets/panels/status_panel.h"
#include "korvane/widgets/windows/multiple_files.h"
#include "korvane/worker/message_queue.h"
#include "korvane/widgets/main_scene.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;
using korvane::Main;
using kvtest::MainScene;

namespace {

using kvtest::text;
using kvtest::texts;

// Waits until `done` holds, letting queued signals arrive; about five seconds at most.
using kvtest::soon;

// The control `offset` places after `field` in the row that holds it (a
// row of its own, or a row of a grid, as the start and end times stand).
QPushButton* beside(Main& main, QLineEdit* field, int offset) {
    // A plain row is tried first. indexOf() gives -1 for a layout that doesn't hold the field, so
    // other rows are passed over. The offset may be negative, for a button to the left, but it has
    // to land on an item of the row, because itemAt() gives null past either end.
    for (auto* row : main.findChildren<QHBoxLayout*>()) {
        const int at = row->indexOf(field);
        if (at >= 0) return qobject_cast<QPushButton*>(row->itemAt(at + offset)->widget());
    }
    // In a grid, an item's index is not its place, so the index is turned into a row and column
    // before the offset is added to the column. An empty cell gives null, as does a neighbour that
    // is not a push button.
    for (auto* grid : main.findChildren<QGridLayout*>()) {
        const int at = grid->indexOf(field);
        if (at < 0) continue;
        int r = 0, c = 0, rows = 0, columns = 0;
        grid->getItemPosition(at, &r, &c, &rows, &columns);
        const QLayoutItem* item = grid->itemAtPosition(r, c + offset);
        return item ? qobject_cast<QPushButton*>(item->widget()) : nullptr;
    }
    return nullptr;
}

// The time group's reset button, just before the rows of the start and end times.
QPushButton* time_reset(Main& main) {
    // The reset button has no name to search by, so it is found by its position: the item whose
    // next neighbour in the row is the grid holding the start time. The bound i + 1 keeps that
    // neighbour inside the row.
    for (auto* row : main.findChildren<QHBoxLayout*>())
        for (int i = 0; i + 1 < row->count(); ++i)
            if (auto* times = qobject_cast<QGridLayout*>(row->itemAt(i + 1)->layout());
                times && times->indexOf(main.widgets.start_time) >= 0)
                return qobject_cast<QPushButton*>(row->itemAt(i)->widget());
    return nullptr;
}

// A saved profile under `name`, chosen in the profile list as the user would.
void choose_profile(Main& main, korvane::Config& config, const std::string& name, korvane::Profile profile) {
    // The profile has to be in the configuration before its name is chosen, because the choice
    // applies it at once. A name used for the first time is assumed, since a repeated one would
    // add a second list entry.
    config.profiles[name] = std::move(profile);
    main.widgets.profile_box->addItem(QString::fromStdString(name));
    main.widgets.profile_box->setCurrentText(QString::fromStdString(name));
}

// The settings panel of an encoder whose profile cannot be applied.
class BrokenPanel : public korvane::EncoderPanel {
public:
    using EncoderPanel::EncoderPanel;
    // The other overrides do nothing, so that switching to this encoder goes through and the
    // failure comes from update_profile() alone, in the middle of applying a profile.
    void update_video_encoder_settings() override {}
    void update_profile() override { throw std::runtime_error("broken panel"); }
    void reload() override {}
};

}  // namespace

// Covers a widget that has no source yet: its folders, the contents and defaults of its lists, and
// which controls can be used. A changed default in the widget or in the standard profile shows up
// here first.
TEST_F(MainScene, StateAfterConstruction) {
    auto main = make_main();
    const auto& w = main->widgets;
    EXPECT_EQ(main->objectName(), "Main");
    EXPECT_TRUE(main->initialized);
    EXPECT_FALSE(main->loading_video);
    EXPECT_TRUE(main->acceptDrops());
    EXPECT_EQ(main->temp_dir.parent_path(), config().work_path);
    // regex_match() has to match the whole name, so exactly 24 lower-case hex digits must follow
    // the prefix, with nothing after them.
    EXPECT_TRUE(std::regex_match(main->temp_dir.filename().string(), std::regex("temp_[0-9a-f]{24}")));
    EXPECT_TRUE(fs::is_directory(main->temp_dir));
    EXPECT_EQ(main->thumb_file, config().work_path / "thumbnail_preview.jpg");

    // The list must show the encoders in the order of the registry, not just the same set, so the
    // names are gathered by walking the registry and compared as a sequence.
    std::vector<std::string> registered;
    for (const auto& [name, plugin] : *app.korvane.encoders) registered.push_back(name);
    EXPECT_EQ(texts(w.convert_to), registered);
    EXPECT_EQ(main->convert_to(), "HEVC (x265)");
    EXPECT_EQ(texts(w.profile_box), (std::vector<std::string>{"Standard Profile", "UHD HDR10 Film", "1080p Film"}));
    EXPECT_EQ(w.profile_box->currentText(), "Standard Profile");
    EXPECT_EQ(texts(w.output_type_combo), main->current_encoder()->video_extensions);
    EXPECT_EQ(w.output_type_combo->currentText(), ".mkv");

    // The 27 entries are the 22 fixed pixel sizes plus Auto, Long Edge, Height, Width and Custom
    // (w:h). The count is asserted first because the loop below indexes the table by the same
    // number.
    ASSERT_EQ(w.resolution_drop_down->count(), 27);
    for (int i = 0; i < 27; ++i) EXPECT_EQ(w.resolution_drop_down->itemText(i).toStdString(), korvane::resolutions[i].label);
    EXPECT_EQ(w.resolution_custom->placeholderText(), "Auto");
    EXPECT_EQ(texts(w.rotate), (std::vector<std::string>{"No Rotation   ", "90°", "180°", "270°"}));
    EXPECT_EQ(texts(w.flip), (std::vector<std::string>{"No Flip", "Vertical Flip", "Horizontal Flip", "Vert + Hoz Flip"}));
    EXPECT_EQ(texts(w.fast_time), (std::vector<std::string>{"fast", "exact"}));
    EXPECT_EQ(w.thumb_time->minimum(), 1);
    EXPECT_EQ(w.thumb_time->maximum(), 10);
    EXPECT_EQ(w.thumb_time->value(), 2);
    EXPECT_FALSE(w.thumb_key->isChecked());
    EXPECT_EQ(text(w.start_time), "0:00:00");
    EXPECT_EQ(text(w.end_time), "0:00:00");
    for (auto* crop : {w.crop.top, w.crop.bottom, w.crop.left, w.crop.right}) EXPECT_EQ(text(crop), "0");
    EXPECT_TRUE(w.remove_metadata->isChecked());
    EXPECT_TRUE(w.chapters->isChecked());
    EXPECT_FALSE(w.deinterlace->isChecked());
    EXPECT_FALSE(w.remove_hdr->isChecked());
    EXPECT_EQ(main->output_video_path_widget->maxLength(), 220);

    // The English interface greets with a slogan.
    const std::string greeting = text(main->source_video_path_widget);
    EXPECT_NE(std::find(korvane::slogans.begin(), korvane::slogans.end(), greeting), korvane::slogans.end());

    // Only the preview, the Convert button and the two lists are usable without a source.
    const std::vector<QWidget*> usable = {w.preview, w.convert_button, w.convert_to, w.profile_box};
    for (const auto& [name, control] : w.items()) {
        // An assertion rather than an expectation, because the pointer is used two lines further
        // on.
        ASSERT_NE(control, nullptr) << name;
        const bool on = std::find(usable.begin(), usable.end(), control) != usable.end();
        EXPECT_EQ(control->isEnabled(), on) << name;
    }
    // Without this count, a control dropped from items() would go unnoticed, since the loop above
    // checks just what it is given. The check that the button list is not empty guards the next
    // loop in the same way.
    EXPECT_EQ(w.items().size(), 24u);
    EXPECT_FALSE(main->buttons.empty());
    for (auto* button : main->buttons) EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(main->output_path_button->isEnabled());
    EXPECT_FALSE(main->output_video_path_widget->isEnabled());
    EXPECT_FALSE(main->add_profile->isEnabled());

    // Switched on, the custom field still follows the "Auto" entry.
    main->enable_all();
    EXPECT_TRUE(w.crop.top->isEnabled());
    EXPECT_TRUE(main->add_profile->isEnabled());
    EXPECT_FALSE(w.resolution_custom->isEnabled());

    const auto* tabs = main->video_options;
    std::vector<std::string> titles;
    for (int i = 0; i < tabs->count(); ++i) titles.push_back(tabs->tabText(i).toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"Quality", "Audio", "Subtitles", "Cover", "Advanced", "Source Details",
                                                "Raw Commands", "Encoding Status", "Encoding Queue"}));
    EXPECT_EQ(tabs->currentIndex(), 0);

    // Applying the profile at start saved the configuration.
    EXPECT_EQ(sandbox.saved()["selected_profile"], "Standard Profile");
}

// Checks that the flat dark look reaches both queue buttons in the two dark themes and stays away
// in the other two, while the padding and font size apply in all four.
TEST_F(MainScene, TheDefaultThemesQueueButtonsAndVideoTrackCombo) {
    const std::string flat = "border: none; background-color: #4f4f4f; color: white;";
    const std::string hover = "QPushButton:hover{background-color: #6b6b6b;}";
    for (const std::string theme : {"rezu", "dark", "light", "system"}) {
        SCOPED_TRACE(theme);
        // The theme is set before make_main(), and a new widget is built for each one, so the
        // style sheets are read from a widget that started out with that theme.
        config().theme = theme;
        auto main = make_main();
        const bool dark = theme == "rezu" || theme == "dark";
        QPushButton* add = nullptr;
        for (auto* button : main->findChildren<QPushButton*>())
            if (button->text() == "Add to Queue  ") add = button;
        // The button is found by its label, whose two trailing spaces count. If the label changes,
        // the search ends with null and the test stops here before using it.
        ASSERT_NE(add, nullptr);
        for (const QPushButton* button : {add, main->widgets.convert_button}) {
            const std::string sheet = button->styleSheet().toStdString();
            EXPECT_NE(sheet.find("padding: 0 10px; font-size: 14px;"), std::string::npos) << sheet;
            // Comparing two booleans tests both directions: the style must be there in a dark
            // theme and must be missing otherwise.
            EXPECT_EQ(sheet.find(flat) != std::string::npos, dark) << sheet;
            EXPECT_EQ(sheet.find(hover) != std::string::npos, dark) << sheet;
        }
        const std::string track = main->widgets.video_track->styleSheet().toStdString();
        if (theme == "rezu") EXPECT_TRUE(track.starts_with("QComboBox{border-radius: 10px; color: white;}")) << track;
        else EXPECT_EQ(track, "");
    }
}

// The counterpart to the English slogan. The language is set before the widget is built because
// the greeting is part of its starting state.
TEST_F(MainScene, OtherLanguagesStartWithAnEmptySourceField) {
    config().language = "fra";
    auto main = make_main();
    EXPECT_TRUE(main->source_video_path_widget->text().isEmpty());
}

// Entries that name a dimension fill the field from the 1920 by 1080 clip and leave it open for
// editing. Fixed sizes leave it empty and locked, show their number as the placeholder, and still
// report it: 720 H has an empty text, yet resolution_custom() returns 720. Auto reports no value
// at all.
TEST_F(MainScene, ResolutionChoicesFollowTheProbedClip) {
    auto main = make_main();
    load(*main, kvtest::full_hd_clip());
    ASSERT_EQ(app.korvane.current_video->width(), 1920);
    struct Case {
        const char* entry;
        const char* text;
        bool enabled;
        const char* placeholder;
        const char* method;
        std::optional<std::string> custom;
    };
    // No two neighbouring cases use the same entry. Choosing the current entry again would send no
    // change signal, and the refresh count would stay at 0.
    const Case cases[] = {
        {"Width", "1920", true, "Width", "width", "1920"},
        {"720 H", "", false, "720", "height", "720"},
        {"Height", "1080", true, "Height", "height", "1080"},
        {"Long Edge", "1920", true, "Long Edge", "long edge", "1920"},
        {"Custom (w:h)", "1920:1080", true, "Custom (w:h)", "custom", "1920:1080"},
        {"Auto", "", false, "Auto", "auto", std::nullopt},
        {"1280 W", "", false, "1280", "width", "1280"},
    };
    for (const auto& c : cases) {
        main->refreshes = 0;
        main->widgets.resolution_drop_down->setCurrentText(c.entry);
        const auto* custom = main->widgets.resolution_custom;
        EXPECT_EQ(text(custom), c.text) << c.entry;
        EXPECT_EQ(custom->isEnabled(), c.enabled) << c.entry;
        EXPECT_EQ(custom->placeholderText().toStdString(), c.placeholder) << c.entry;
        EXPECT_EQ(main->resolution_method(), c.method) << c.entry;
        EXPECT_EQ(main->resolution_custom(), c.custom) << c.entry;
        // Choosing an entry may also rewrite the custom field. That second change must not cause a
        // refresh of its own, so the count is 1 and not 2.
        EXPECT_EQ(main->refreshes, 1) << c.entry;
    }
}

// The way back from a stored method and value to a list entry. A value with a fixed entry selects
// it, so long edge 1920 becomes 1920 LE. Width 1000 has none, so the general Width entry is
// selected and 1000 goes into the editable field.
TEST_F(MainScene, ProfilesSelectTheirResolutionEntry) {
    auto main = make_main();
    struct Case {
        const char* method;
        std::optional<std::string> pixels;
        const char* entry;
        const char* text;
        bool enabled;
        const char* placeholder;
    };
    const Case cases[] = {
        {"long edge", "1920", "1920 LE", "", false, "1920"},
        {"width", "1000", "Width", "1000", true, "Width"},
        {"custom", "1280:720", "Custom (w:h)", "1280:720", true, "Custom (w:h)"},
        {"auto", std::nullopt, "Auto", "", false, "Auto"},
        {"height", "720", "720 H", "", false, "720"},
    };
    int n = 0;
    for (const auto& c : cases) {
        korvane::Profile p;
        p.resolution_method = c.method;
        p.resolution_custom = c.pixels;
        p.rotate = 3;
        p.horizontal_flip = true;
        p.remove_hdr = true;
        p.copy_chapters = false;
        // A new name for each case gives a new list entry, so each choice is a real change and the
        // saved name can be told from the one before.
        const std::string name = "Profile " + std::to_string(++n);
        choose_profile(*main, config(), name, p);
        const auto& w = main->widgets;
        EXPECT_EQ(w.resolution_drop_down->currentText().toStdString(), c.entry) << name;
        EXPECT_EQ(text(w.resolution_custom), c.text) << name;
        EXPECT_EQ(w.resolution_custom->isEnabled(), c.enabled) << name;
        EXPECT_EQ(w.resolution_custom->placeholderText().toStdString(), c.placeholder) << name;
        EXPECT_EQ(w.rotate->currentIndex(), 3) << name;
        // Index 2 is the horizontal flip alone, which get_flips() reports as vertical false,
        // horizontal true.
        EXPECT_EQ(w.flip->currentIndex(), 2) << name;
        EXPECT_EQ(main->get_flips(), std::make_pair(false, true)) << name;
        EXPECT_TRUE(main->remove_hdr()) << name;
        EXPECT_FALSE(main->copy_chapters()) << name;
        EXPECT_TRUE(main->remove_metadata()) << name;
        EXPECT_FALSE(main->loading_video) << name;
        EXPECT_EQ(config().selected_profile, name);
        EXPECT_EQ(sandbox.saved()["selected_profile"], name);
    }
}

// An encoder the registry doesn't know is logged and passed over, while the remaining profile
// fields are still applied. The widget keeps the encoder it had.
TEST_F(MainScene, ProfileWithAnUnregisteredEncoderStillSetsTheRest) {
    auto main = make_main();
    kvtest::LogCapture logs;
    korvane::Profile p;
    p.encoder = "Imaginary (x999)";
    p.rotate = 2;
    p.vertical_flip = true;
    p.resolution_method = "height";
    p.resolution_custom = "720";
    p.remove_hdr = true;
    p.copy_chapters = false;
    // The three boxes are given values opposite to those they start with, so that the checks below
    // can't pass on untouched defaults.
    p.remove_metadata = false;
    choose_profile(*main, config(), "Imaginary", p);
    EXPECT_TRUE(logs.has("ERROR:Profile not set properly as we don't have encoder: Imaginary (x999)"));
    const auto& w = main->widgets;
    EXPECT_EQ(main->convert_to(), "HEVC (x265)");
    EXPECT_EQ(main->current_encoder()->name, "HEVC (x265)");
    EXPECT_EQ(w.rotate->currentIndex(), 2);
    EXPECT_EQ(w.flip->currentIndex(), 1);
    EXPECT_EQ(w.resolution_drop_down->currentText(), "720 H");
    EXPECT_TRUE(main->remove_hdr());
    EXPECT_FALSE(main->copy_chapters());
    EXPECT_FALSE(main->remove_metadata());
    EXPECT_FALSE(main->loading_video);
}

TEST_F(MainScene, AFailingProfileStepNeverLeavesTheLoadingFlagSet) {
    // The broken panel replaces the one for this encoder before the widget is built, so that the
    // widget creates it instead of the normal panel.
    app.panel_factories.attach("AVC (x264)", [](QWidget* container, korvane::MainPage& page, korvane::KorvaneApp& a)
                                                 -> korvane::EncoderPanel* { return new BrokenPanel(container, page, a); });
    auto main = make_main();
    korvane::Profile p;
    p.encoder = "AVC (x264)";
    // The profile is stored and listed by hand because choose_profile() would also select it
    // straight away, outside the guard used below.
    config().profiles["Broken"] = p;
    main->widgets.profile_box->addItem("Broken");
    {
        // Called directly, the failure reaches the caller.
        korvane::LoadingGuard hold(*main);
        // The guard covers just this choice and is gone before set_profile() runs, so the flag
        // checked after the throw is the one that set_profile() itself leaves behind.
        main->widgets.profile_box->setCurrentText("Broken");
    }
    EXPECT_THROW(main->set_profile(), std::runtime_error);
    EXPECT_FALSE(main->loading_video);

    // Chosen in the list, it is logged and the widget stays usable.
    kvtest::LogCapture logs;
    // The list already stands on the broken profile. Moving away first makes the next line a real
    // change, which is what runs the handler.
    main->widgets.profile_box->setCurrentText("Standard Profile");
    main->widgets.profile_box->setCurrentText("Broken");
    EXPECT_TRUE(logs.has_prefix("ERROR:Exception in 'set_profile': broken panel"));
    EXPECT_FALSE(main->loading_video);
    main->widgets.profile_box->setCurrentText("Standard Profile");
    // Shows that the failed attempt left nothing stuck: the next good profile still switches the
    // encoder back.
    EXPECT_EQ(main->convert_to(), "HEVC (x265)");
    EXPECT_FALSE(main->loading_video);
}

// Profile names are the file's keys, in whatever bytes it holds. Two names
// that Qt shows alike (each with a byte that is not UTF-8) stay apart: the one
// chosen is applied, in the main list as in the multiple-files window, and
// the file written keeps the bytes of both.
TEST_F(MainScene, AProfileNameThatIsNotUtf8IsChosenAndSavedAsTheFileHoldsIt) {
    // A hex escape takes in as many hex digits as follow it. Here the next letter is n, which is
    // not one, so each escape stays a single byte. A letter from a to f in that place would become
    // part of it.
    const std::string o_name = "M\xF6ne", u_name = "M\xFCne";
    // Only the second profile sets a rotation, so the first one is expected to give 0 when it is
    // applied.
    sandbox.write_config("profiles:\n  " + o_name + ":\n    profile_version: 2\n    encoder: VP9\n  " + u_name +
                         ":\n    profile_version: 2\n    encoder: AVC (x264)\n    rotate: 1\n");
    app.config_file.load(config());
    ASSERT_EQ(config().profiles.count(u_name), 1u);
    // Both names look the same in the list, so neither can be chosen by text. The list follows the
    // order of the stored profiles, and counting up to the matching bytes gives the index. A name
    // that is not stored gives -1.
    auto position_of = [&](const std::string& name) {
        int at = 0;
        for (const auto& [stored, profile] : config().profiles) {
            if (stored == name) return at;
            ++at;
        }
        return -1;
    };
    auto main = make_main();
    QComboBox* box = main->widgets.profile_box;
    ASSERT_EQ(box->count(), static_cast<int>(config().profiles.size()));
    // Confirms the premise of the test: the two entries really do show the same text, so just the
    // index tells them apart.
    EXPECT_EQ(box->itemText(position_of(o_name)), box->itemText(position_of(u_name)));

    struct Choice {
        const std::string& name;
        const char* encoder;
        int rotate;
    };
    // The order matters later on. The choice made last is the one left in the file, and the
    // reopened widget is expected to start on it. Each struct refers to a name declared above,
    // which outlives the loop.
    for (const Choice& c : {Choice{u_name, "AVC (x264)", 1}, Choice{o_name, "VP9", 0}}) {
        SCOPED_TRACE(c.encoder);
        box->setCurrentIndex(position_of(c.name));
        EXPECT_EQ(config().selected_profile, c.name);
        EXPECT_EQ(main->convert_to(), c.encoder);
        EXPECT_EQ(main->widgets.rotate->currentIndex(), c.rotate);
        const korvane::ordered_json file = sandbox.saved();
        EXPECT_EQ(file["selected_profile"], c.name);
        EXPECT_TRUE(file["profiles"].contains(o_name));
        EXPECT_TRUE(file["profiles"].contains(u_name));
        // These three bytes are U+FFFD, which Qt puts in place of bytes it can't decode. Finding
        // them would mean that a name had passed through a QString on its way to the file.
        EXPECT_EQ(kvtest::read_file(sandbox.config_file()).find("\xEF\xBF\xBD"), std::string::npos)
            << "a name was written as U+FFFD";
    }

    // Read back, the list stands on the saved choice.
    auto again = std::make_shared<korvane::Config>(sandbox.config());
    app.config_file.load(*again);
    EXPECT_EQ(again->selected_profile, o_name);
    again->work_path = config().work_path;
    app.korvane.config = again;
    auto reopened = make_main();
    EXPECT_EQ(reopened->widgets.profile_box->currentIndex(), position_of(o_name));

    // The multiple-files window hands its choice on by the same bytes.
    korvane::MultipleFilesWindow window(app, *reopened);
    // The choice is made in the window's own list, and the checks then look at the main widget.
    // Passing on the displayed text would not be enough to pick the right one of the two.
    window.profile_box->setCurrentIndex(position_of(u_name));
    EXPECT_EQ(reopened->widgets.profile_box->currentIndex(), position_of(u_name));
    EXPECT_EQ(config().selected_profile, u_name);
    EXPECT_EQ(reopened->convert_to(), "AVC (x264)");
}

// A change can set off others, as when a profile moves many controls at once. Those inner changes
// must be held back and end in a single refresh, with the loading flag down again.
TEST_F(MainScene, EveryUserChangeRefreshesOnce) {
    auto main = make_main();
    load(*main, kvtest::full_hd_clip());
    auto& w = main->widgets;
    const auto* commands = main->video_options->commands;
    ASSERT_EQ(commands->commands.size(), 1u);
    EXPECT_NE(commands->commands[0].command.find("libx265"), std::string::npos);

    korvane::Profile film;
    film.encoder = "AVC (x264)";
    film.rotate = 1;
    film.resolution_method = "width";
    film.resolution_custom = "1280";
    // Switched on here so that unchecking the box later in the list is a real change.
    film.remove_hdr = true;
    config().profiles["Film"] = film;
    w.profile_box->addItem("Film");

    struct Change {
        const char* what;
        std::function<void()> act;
    };
    // The changes run in this order on one widget and build on each other. Each must differ from
    // the state left by those before it, since a control set to the value it already has sends no
    // signal: rotation 2 follows the profile's 1, and the time reset follows a step of the start
    // time. A change inserted or moved here needs the same check.
    const std::vector<Change> changes = {
        {"encoder", [&] { w.convert_to->setCurrentText("VP9"); }},
        {"profile with another encoder", [&] { w.profile_box->setCurrentText("Film"); }},
        {"profile with the same encoder", [&] {
             // The same settings under a second name, so that this choice leaves the encoder as it
             // is and tests that path separately from the one that switches it.
             config().profiles["Film again"] = film;
             w.profile_box->addItem("Film again");
             w.profile_box->setCurrentText("Film again");
         }},
        {"resolution", [&] { w.resolution_drop_down->setCurrentText("Height"); }},
        {"custom resolution", [&] { w.resolution_custom->setText("900"); }},
        {"crop plus", [&] { beside(*main, w.crop.bottom, 1)->click(); }},
        {"start plus", [&] { beside(*main, w.start_time, 1)->click(); }},
        {"end minus", [&] { beside(*main, w.end_time, -1)->click(); }},
        {"time reset", [&] { time_reset(*main)->click(); }},
        {"rotation", [&] { w.rotate->setCurrentIndex(2); }},
        {"flip", [&] { w.flip->setCurrentIndex(1); }},
        {"remove HDR", [&] { w.remove_hdr->setChecked(false); }},
        {"metadata", [&] { w.remove_metadata->setChecked(false); }},
        {"seek mode", [&] { w.fast_time->setCurrentText("exact"); }},
        {"output type", [&] { w.output_type_combo->setCurrentText(".mp4"); }},
    };
    for (const auto& change : changes) {
        // Reset for each change, so that a refresh too many in one step can't hide one that is
        // lacking in another.
        main->refreshes = 0;
        change.act();
        EXPECT_EQ(main->refreshes, 1) << change.what;
        EXPECT_FALSE(main->loading_video) << change.what;
    }
    // The last lines follow every choice made.
    ASSERT_EQ(commands->commands.size(), 1u);
    // The reference is taken after the last change, because a refresh may rebuild the list and
    // leave an earlier reference dangling.
    const std::string& line = commands->commands[0].command;
    EXPECT_NE(line.find("libx264"), std::string::npos) << line;
    EXPECT_NE(line.find("out.mp4"), std::string::npos) << line;
    // Later changes win over the profile: rotation 2 over its 1, and the typed 900 over its 1280.
    EXPECT_EQ(app.korvane.current_video->video_settings.rotate, 2);
    EXPECT_EQ(app.korvane.current_video->video_settings.resolution_custom, "900");
    EXPECT_FALSE(app.korvane.current_video->video_settings.fast_seek);
}

// A step goes to the next multiple of the divisor, not simply by its size. With a divisor of 8, 3
// goes up to 8 or down to 0, 16 goes down to 8, and -3 goes down to -8. Times move by one second
// and keep their fraction, and a step that would go below zero leaves the text as it was.
TEST_F(MainScene, PlusAndMinusStepByTheEncodersDivisor) {
    auto main = make_main();
    struct Case {
        const char* encoder;
        const char* start;
        const char* method;
        bool time_field;
        const char* result;
    };
    const Case cases[] = {
        {"HEVC (x265)", "0", "add", false, "1"},
        {"HEVC (x265)", "0", "minus", false, "-1"},
        {"VAAPI HEVC", "3", "add", false, "8"},
        {"VAAPI HEVC", "3", "minus", false, "0"},
        {"VAAPI HEVC", "16", "minus", false, "8"},
        {"VAAPI HEVC", "-3", "minus", false, "-8"},
        {"HEVC (x265)", "0:00:00.50", "minus", true, "0:00:00.50"},
        {"HEVC (x265)", "0:00:00.50", "add", true, "0:00:01.50"},
        {"HEVC (x265)", "0:00:59", "add", true, "0:01:00"},
    };
    for (const auto& c : cases) {
        // The encoder is switched before the field is filled, so the starting text is the last
        // thing written before the step.
        main->widgets.convert_to->setCurrentText(c.encoder);
        ASSERT_EQ(main->convert_to(), c.encoder);
        QLineEdit* field = c.time_field ? main->widgets.start_time : main->widgets.crop.top;
        field->setText(c.start);
        main->modify_int(field, c.method, c.time_field);
        EXPECT_EQ(text(field), c.result) << c.encoder << " " << c.start << " " << c.method;
    }
}

TEST_F(MainScene, ClearingForgetsTheSourceAndKeepsTheChoices) {
    auto main = make_main();
    load(*main, kvtest::full_hd_clip());
    auto& w = main->widgets;
    // Moves the controls away from their defaults first; otherwise the checks after clearing would
    // pass even if nothing had been reset.
    w.resolution_drop_down->setCurrentText("Width");
    w.flip->setCurrentIndex(2);
    w.rotate->setCurrentIndex(1);
    w.crop.top->setText("8");
    w.start_time->setText("0:00:01");
    // The loaded video's settings name another encoder than the list shows.
    app.korvane.current_video->video_settings.video_encoder_settings = korvane::x264Settings{};
    // While a video is loaded, its settings decide the current encoder and not the list. Once it
    // is cleared, the list decides again, and the same call is expected to return HEVC (x265).
    ASSERT_EQ(main->current_encoder()->name, "AVC (x264)");

    main->clear_current_video();
    EXPECT_FALSE(app.korvane.current_video);
    EXPECT_FALSE(main->input_video);
    EXPECT_FALSE(main->loading_video);
    EXPECT_EQ(w.video_track->count(), 0);
    EXPECT_EQ(main->original_video_track(), 0);
    EXPECT_EQ(main->current_encoder()->name, "HEVC (x265)");
    EXPECT_EQ(w.preview->text(), "No Video File");
    EXPECT_TRUE(w.preview->pixmap().isNull());
    EXPECT_EQ(w.flip->currentIndex(), 0);
    EXPECT_EQ(w.rotate->currentIndex(), 0);
    EXPECT_EQ(text(w.crop.top), "0");
    EXPECT_EQ(text(w.start_time), "0:00:00");
    EXPECT_TRUE(main->source_video_path_widget->text().isEmpty());
    EXPECT_TRUE(main->output_video_path_widget->text().isEmpty());
    EXPECT_TRUE(w.output_directory->text().isEmpty());
    EXPECT_FALSE(main->output_video_path_widget->isEnabled());
    EXPECT_FALSE(main->output_path_button->isEnabled());
    EXPECT_FALSE(w.crop.top->isEnabled());
    // The rows and the script text are checked separately, because old commands left in either
    // could still be used after the source is gone.
    EXPECT_TRUE(main->video_options->commands->commands.empty());
    EXPECT_TRUE(main->video_options->commands->script_text().empty());
    // Kept as they were.
    EXPECT_EQ(w.resolution_drop_down->currentText(), "Width");
    EXPECT_EQ(main->convert_to(), "HEVC (x265)");
}

TEST_F(MainScene, ReadOutsOfTheVideoTrackAndTimes) {
    auto main = make_main();
    load(*main, kvtest::full_hd_clip());
    auto& w = main->widgets;
    kvtest::LogCapture logs;
    {
        // Emptying and refilling the list moves its current index. The guard marks this as
        // loading, so that the made-up entries are not taken for a user's choice of track.
        korvane::LoadingGuard hold(*main);
        w.video_track->clear();
        w.video_track->addItems({"3: hevc 10-bit bt2020 - HDR10", "no number"});
    }
    // The track is the number before the colon. An entry without one gives 0 and an error in the
    // log, as the next choice shows.
    EXPECT_EQ(main->original_video_track(), 3);
    w.video_track->setCurrentIndex(1);
    EXPECT_EQ(main->original_video_track(), 0);
    EXPECT_TRUE(logs.has_prefix("ERROR:Could not get original_video_track"));
    w.start_time->setText("0:01:23.46");
    w.end_time->setText("90");
    // Both ways of writing a time are read: 0:01:23.46 is 60 + 23.46 = 83.46 seconds, and a bare
    // 90 is taken as seconds.
    EXPECT_DOUBLE_EQ(main->start_time(), 83.46);
    EXPECT_DOUBLE_EQ(main->end_time(), 90);
    EXPECT_EQ(main->output_video(), (sandbox.root() / "out.mkv").string());

    // An end at the probed duration means "to the end".
    w.end_time->setText(QString::fromStdString(korvane::number_to_time(app.korvane.current_video->duration.to_double())));
    EXPECT_EQ(app.korvane.current_video->video_settings.end_time, korvane::Number(0));
}

TEST_F(MainScene, StatusRepliesAndLogLinesReachTheirTabsAndExitCloses) {
    // The queues are put in place before make_main(), so that the widget is built with them and
    // can pass on what arrives.
    app.korvane.status_queue = korvane::MessageQueue::create();
    app.korvane.log_queue = korvane::MessageQueue::create();
    auto main = make_main();
    // The widget has to be visible first. A hidden one would meet the closing check further down
    // at once, even if the exit message did nothing.
    main->show();
    QStringList seen;
    // Received on the GUI thread like the status tab, so after it.
    QObject::connect(main.get(), &korvane::MainPage::status_update_signal, main.get(),
                     [&](const QStringList& reply) { seen = reply; });
    const auto* status = main->video_options->status;

    // A status reply is a list of words: the kind of event, then the video and the command it
    // concerns.
    app.korvane.status_queue->put({"complete", "video-1", "command-1"});
    ASSERT_TRUE(soon([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen, (QStringList{"complete", "video-1", "command-1"}));
    EXPECT_TRUE(status->started_at);

    app.korvane.log_queue->put(std::string_view("frame=  10 fps=5"));
    ASSERT_TRUE(soon([&] { return status->inner_widget->toPlainText().contains("frame=  10"); }));
    // This line is an instruction and not output: it empties the log view instead of being added
    // to it. Waiting for the earlier text first ensures there is something to clear.
    app.korvane.log_queue->put(std::string_view("CLEAR_WINDOW:video-1:command-2"));
    ASSERT_TRUE(soon([&] { return status->inner_widget->toPlainText().isEmpty(); }));

    // The path is copied now because the folder is expected to be gone once the widget has closed.
    const fs::path folder = main->temp_dir;
    // Exit is sent last, since it shuts the widget down. Closing is waited for before the shutdown
    // flag and the folder are checked.
    app.korvane.status_queue->put({"exit"});
    ASSERT_TRUE(soon([&] { return !main->isVisible(); }));
    EXPECT_TRUE(app.korvane.shutting_down);
    EXPECT_FALSE(fs::exists(folder));
}
