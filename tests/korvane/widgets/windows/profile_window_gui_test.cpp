/*
 * Builds profiles in the profile window, saves them and checks both the stored values and their
 * effect on a newly loaded clip. Rotation and chapters are set in the main window, whereas audio
 * rules, subtitles and colours come from the profile window's tabs, and save() merges the two into
 * one named profile. The round trip reads the file into a fresh configuration, so a value that
 * lived only in memory would be missed. Names are trimmed and then checked against the existing
 * profiles before anything is stored.
 */
#include "korvane/widgets/windows/profile_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "korvane/models/ffmpeg_settings.h"
#include "korvane/widgets/panels/audio_list.h"
#include "korvane/widgets/main_scene.h"

namespace fs = std::filesystem;
using kvtest::MainScene;

namespace {

class ProfileScene : public MainScene {
protected:
    std::unique_ptr<kvtest::CountingMain> loaded_main() {
        auto main = make_main();
        // The clip's path goes into both the member and the field before the video information is
        // read, as loading a source in the window would leave them.
        main->input_video = kvtest::h264_clip();
        main->source_video_path_widget->setText(QString::fromStdString(kvtest::h264_clip().string()));
        main->update_video_info(true);
        main->page_update();
        return main;
    }
    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        for (const auto& e : dialogs.of_kind<korvane::ErrorRequest>()) out.push_back(e.text);
        return out;
    }
};

}  // namespace

TEST_F(ProfileScene, ASavedProfileSurvivesARestartAndReproducesTheChoices) {
    auto main = loaded_main();
    ASSERT_TRUE(app.korvane.current_video);
    // These two choices are made in the main window, and the profile has to pick them up from
    // there when it is saved.
    main->widgets.rotate->setCurrentIndex(1);
    main->widgets.chapters->setChecked(false);
    main->page_update(false);

    korvane::ProfileWindow window(app, *main, nullptr);
    // The spaces around the name are cut off, so the profile is stored and later found as "Rules".
    window.profile_name->setText("  Rules  ");
    window.primary_tab->auto_crop->setChecked(true);
    // Rule rows count only in pattern mode, so it is switched on before the rows are added.
    window.audio_select->pattern->click();
    window.audio_select->add_track();
    window.audio_select->add_track();
    auto rows = window.audio_select->rows<korvane::AudioProfile>();
    ASSERT_EQ(rows.size(), 2u);
    // All tracks to AAC at 64k; then the first English track, passed through.
    rows[0]->conversion->setCurrentText("aac");
    rows[0]->bitrate->setCurrentText("64k");
    // Index 1 is the "first" match type, and item 3 on the next line matches by language, whose
    // input starts at English.
    rows[1]->match_type->setCurrentIndex(1);
    rows[1]->match_item->setCurrentIndex(3);
    // A passed-through track has no bitrate to choose. The disabled box still has a value, which
    // is why "32k" is saved for this rule below.
    EXPECT_FALSE(rows[1]->bitrate->isEnabled());
    window.subtitle_select->language->setCurrentText("French");
    window.advanced_tab->color_primaries->setCurrentText("bt709");
    window.save();
    EXPECT_TRUE(errors().empty());

    // Read back from korvane.yaml as the next start reads it.
    auto reloaded = std::make_shared<korvane::Config>(sandbox.config());
    app.config_file.load(*reloaded);
    EXPECT_EQ(reloaded->selected_profile, "Rules");
    const korvane::Profile& p = reloaded->profiles.at("Rules");
    EXPECT_EQ(p.profile_version, 2);
    EXPECT_TRUE(p.auto_crop);
    EXPECT_EQ(p.rotate, 1);
    EXPECT_FALSE(p.copy_chapters);
    EXPECT_EQ(p.encoder, "HEVC (x265)");
    EXPECT_TRUE(p.x265);
    EXPECT_FALSE(p.x264);
    EXPECT_EQ(p.subtitle_language, "fre");
    EXPECT_EQ(p.subtitle_select_preferred_language, true);
    EXPECT_EQ(p.advanced_options.color_primaries, "bt709");
    // A colour field that wasn't touched stays unset and isn't saved as an empty choice.
    EXPECT_FALSE(p.advanced_options.color_space);
    // The filters are one of three things: nothing for passing all tracks through, false for no
    // audio, or a list of rules. get_if() gives null for the other two, so it is asserted before
    // use.
    const auto* rules = std::get_if<std::vector<korvane::AudioMatch>>(&p.audio_filters);
    ASSERT_TRUE(rules);
    ASSERT_EQ(rules->size(), 2u);
    EXPECT_EQ((*rules)[0].match_item, korvane::MatchItem::ALL);
    EXPECT_EQ((*rules)[0].conversion, "aac");
    EXPECT_EQ((*rules)[0].bitrate, "64k");
    EXPECT_EQ((*rules)[1].match_type, korvane::MatchType::FIRST);
    EXPECT_EQ((*rules)[1].match_item, korvane::MatchItem::LANGUAGE);
    EXPECT_EQ((*rules)[1].match_input, "eng");
    EXPECT_FALSE((*rules)[1].conversion);
    EXPECT_EQ((*rules)[1].bitrate, "32k");

    // A new main window on the reloaded configuration applies it to the clip.
    main.reset();
    app.korvane.current_video.reset();
    app.korvane.config = reloaded;
    auto again = loaded_main();
    EXPECT_EQ(again->widgets.profile_box->currentText(), "Rules");
    EXPECT_EQ(again->widgets.rotate->currentIndex(), 1);
    EXPECT_FALSE(again->copy_chapters());
    const auto& tracks = app.korvane.current_video->audio_tracks;
    ASSERT_FALSE(tracks.empty());
    EXPECT_TRUE(tracks[0].enabled);
    // The first rule matches all tracks, so the first track is converted to AAC.
    EXPECT_EQ(tracks[0].conversion_codec, "aac");
}

TEST_F(ProfileScene, EmptyDuplicateAndBuiltInNamesAreRefused) {
    auto main = loaded_main();
    korvane::ProfileWindow window(app, *main, nullptr);
    const auto before = config().profiles.size();
    // The first name is empty once trimmed. The third matches a built-in profile only after
    // trimming, so it would slip through if the comparison came first.
    for (const char* name : {"   ", "Standard Profile", " 1080p Film "}) {
        window.profile_name->setText(name);
        window.save();
    }
    EXPECT_EQ(errors(), (std::vector<std::string>{"Please provide a profile name",
                                                  "Profile Standard Profile already exists",
                                                  "Profile 1080p Film already exists"}));
    EXPECT_EQ(config().profiles.size(), before);

    window.profile_name->setText("Mine");
    window.audio_select->no_audio->click();
    window.save();
    // The profile saved a moment ago now counts as taken, even for the window that made it.
    window.profile_name->setText("Mine");
    window.save();
    EXPECT_EQ(errors().back(), "Profile Mine already exists");
    // False means no audio at all, as opposed to the empty state below, which passes all tracks
    // through.
    EXPECT_EQ(std::get<bool>(config().profiles.at("Mine").audio_filters), false);
    // "Passthrough All" and "None" for subtitles.
    korvane::ProfileWindow other(app, *main, nullptr);
    other.profile_name->setText("Other");
    other.subtitle_select->language->setCurrentText("None");
    other.save();
    const auto& o = config().profiles.at("Other");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(o.audio_filters));
    EXPECT_EQ(o.subtitle_select, false);
}

TEST_F(ProfileScene, RuleInputsFollowTheMatchItem) {
    auto main = loaded_main();
    korvane::ProfileWindow window(app, *main, nullptr);
    window.audio_select->pattern->click();
    window.audio_select->add_track();
    auto* row = window.audio_select->rows<korvane::AudioProfile>().front();
    struct Case {
        int item;
        int choice;
        std::string input;
    };
    // -1 leaves the row without a choice to set. Item 2 counts from 1, so index 4 gives "5"; item
    // 4 counts from 0, so index 8 gives "8". The last case changes the choice while the item stays
    // the same.
    const Case cases[] = {{0, -1, "*"}, {2, 4, "5"}, {4, 8, "8"}, {4, 2, "2"}};
    for (const auto& c : cases) {
        row->match_item->setCurrentIndex(c.item);
        // The cast is unchecked and holds because just items 2 and 4 reach it; input 1 is a line
        // edit.
        if (c.choice >= 0) static_cast<QComboBox*>(row->inputs[static_cast<std::size_t>(c.item)])->setCurrentIndex(c.choice);
        EXPECT_FALSE(row->inputs[static_cast<std::size_t>(c.item)]->isHidden());
        EXPECT_EQ(row->get_settings().match_input, c.input) << c.item;
    }
    row->match_item->setCurrentIndex(1);
    static_cast<QLineEdit*>(row->inputs[1])->setText("Commentary");
    EXPECT_EQ(row->get_settings().match_input, "Commentary");
    // Input 4 was the visible one in the last case, so this shows that switching the item hides
    // the previous input.
    EXPECT_TRUE(row->inputs[4]->isHidden());
    // The X removes the row and renumbers the rest.
    window.audio_select->add_track();
    window.audio_select->remove_track(0);
    // Widgets marked for later deletion go only when these events are delivered, and no event loop
    // runs here to do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(window.audio_select->tracks.size(), 1u);
    // The row that was second takes index 0, so a later removal by index hits the right row.
    EXPECT_EQ(window.audio_select->rows<korvane::AudioProfile>().front()->index, 0);
}
