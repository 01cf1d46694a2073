/*
 * Drives the audio tab through its own widgets and checks that rows, track records and output
 * numbers stay in step. Loading a clip builds the records of the current video and one row for
 * each; clicks and edits on a row then go to the record at the same position, and the tests read
 * both sides. Profile rules take effect at load, so they are set before it. Moves, copies and
 * deletes change which row stands where, so rows and records are fetched again by position after
 * them.
 */
#include "korvane/widgets/panels/audio_list.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "korvane/models/config.h"
#include "korvane/probe/stream_tracks.h"
#include "korvane/widgets/track_scene.h"
#include "korvane/widgets/windows/audio_conversion.h"

using kvtest::TrackScene;
using korvane::AudioMatch;
using korvane::MatchItem;
using korvane::MatchType;

namespace {

// Fixture whose helpers look everything up anew at each call, since load() and the row buttons
// change the lists. Don't hold a reference to an element of records() across a copy or delete: it
// is a vector, and growing it can move its elements.
class AudioTab : public TrackScene {
protected:
    korvane::AudioList& list() { return *container->audio; }
    std::vector<korvane::Audio*> rows() { return list().audio_rows(); }
    std::vector<korvane::AudioTrack>& records() { return video().audio_tracks; }

    // The selected profile with these audio rules.
    void rules(korvane::AudioFilters filters) { config().profile().audio_filters = std::move(filters); }

    static AudioMatch rule(MatchItem item, std::string input, std::optional<std::string> conversion = {},
                           std::optional<std::string> bitrate = {}) {
        AudioMatch m;
        m.match_type = MatchType::ALL;
        m.match_item = item;
        m.match_input = std::move(input);
        m.conversion = std::move(conversion);
        m.bitrate = std::move(bitrate);
        return m;
    }

    // (stream index, output number, enabled, original, conversion codec) of every record.
    std::vector<std::tuple<int, int, bool, bool, std::string>> summary() {
        std::vector<std::tuple<int, int, bool, bool, std::string>> out;
        for (const auto& r : records()) out.emplace_back(r.index, r.outdex, r.enabled, r.original, r.conversion_codec);
        return out;
    }
    // The label reads source index, colon, output number: stream 2 written first is "2:1". A
    // disabled row shows a cross instead.
    std::vector<std::string> numbers() {
        std::vector<std::string> out;
        for (auto* row : rows()) out.push_back(row->widgets.track_number->text().toStdString());
        return out;
    }
};

using Summary = std::vector<std::tuple<int, int, bool, bool, std::string>>;

}  // namespace

TEST_F(AudioTab, OneRowPerSourceTrackWithItsInformation) {
    load(kvtest::track_tabs_clip());
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_EQ(summary(), (Summary{{1, 1, true, true, ""}, {2, 2, true, true, ""}}));
    EXPECT_EQ(records()[0].friendly_info, "Surround - aac (LC) - 6 channels");
    EXPECT_EQ(records()[1].friendly_info, "Commentary - aac (LC) - 2 channels");
    EXPECT_EQ(records()[0].channels, 6);
    EXPECT_EQ(records()[0].profile, "LC");
    EXPECT_TRUE(records()[0].dispositions.at("default"));
    EXPECT_FALSE(records()[1].dispositions.at("default"));

    auto* first = rows()[0];
    EXPECT_EQ(first->widgets.track_info->text(), "Surround - aac (LC) - 6 channels");
    EXPECT_TRUE(first->widgets.track_info->toolTip().contains("codec_name: aac"));
    EXPECT_EQ(first->widgets.title->text(), "Surround");
    EXPECT_EQ(first->widgets.language->currentText(), "English");
    EXPECT_EQ(rows()[1]->widgets.language->currentText(), "German");
    EXPECT_EQ(numbers(), (std::vector<std::string>{"1:1", "2:2"}));
    // The source's default flag marks the dispositions button from the start.
    EXPECT_EQ(first->widgets.dispositions->styleSheet(), "border-color: #0055ff");
    EXPECT_TRUE(rows()[1]->widgets.dispositions->styleSheet().isEmpty());
    EXPECT_TRUE(first->widgets.up_button->isEnabled() == false && rows()[1]->widgets.down_button->isEnabled() == false);
}

TEST_F(AudioTab, TheRowsEditTheirOwnRecordsThroughMovesCopiesAndDeletes) {
    load(kvtest::track_tabs_clip());
    rows()[1]->widgets.language->setCurrentText("French");
    EXPECT_EQ(records()[1].language, "fre");
    EXPECT_EQ(page->refreshes, 1);

    // Moving the second row up moves its record; a title typed then lands on it.
    rows()[1]->widgets.up_button->click();
    EXPECT_EQ(records()[0].index, 2);
    // rows()[0] is asked for after the click, so it is the moved commentary row; its typed title
    // must not reach stream 1, whose record now stands second.
    rows()[0]->widgets.title->setText("Director");
    EXPECT_EQ(records()[0].title, "Director");
    EXPECT_EQ(records()[1].title, "Surround");
    EXPECT_EQ(numbers(), (std::vector<std::string>{"2:1", "1:2"}));

    // A copy of the 5.1 track, then one of the commentary: both last.
    rows()[1]->widgets.dup_button->click();
    // The rows are still in the order 2, 1 here: row 1 copied stream 1 as output 3, and row 0 now
    // copies stream 2 as output 4. Copies carry original = false, which sets them apart from the
    // source's own tracks.
    rows()[0]->widgets.dup_button->click();
    EXPECT_EQ(summary(), (Summary{{2, 1, true, true, ""}, {1, 2, true, true, ""}, {1, 3, true, false, ""},
                                  {2, 4, true, false, ""}}));
    EXPECT_EQ(rows()[2]->widgets.title->text(), "Surround");
    // A copy is taken out by deleting it, so it has no enable box; a source track is dropped by
    // unticking and keeps its row.
    ASSERT_NE(rows()[2]->widgets.delete_button, nullptr);
    EXPECT_EQ(rows()[2]->widgets.enable_check, nullptr);

    // Deleting the copy in the middle leaves every other row on its record.
    rows()[2]->widgets.delete_button->click();
    ASSERT_EQ(rows().size(), 3u);
    rows()[2]->widgets.title->setText("Commentary copy");
    EXPECT_EQ(records()[2].title, "Commentary copy");
    EXPECT_EQ(records()[0].title, "Director");
    EXPECT_EQ(summary(), (Summary{{2, 1, true, true, ""}, {1, 2, true, true, ""}, {2, 3, true, false, ""}}));

    // A dropped first track takes number 0; the next enabled one is 1.
    rows()[0]->widgets.enable_check->setChecked(false);
    // Three rows remain: sources 2 and 1, and the copy of 2. With the first one off, outputs 2 and
    // 3 become 1 and 2, which gives "1:1" and "2:2".
    EXPECT_EQ(numbers(), (std::vector<std::string>{"❌", "1:1", "2:2"}));
    EXPECT_EQ(records()[0].outdex, 0);
    // A copy of a dropped track is dropped too.
    rows()[0]->widgets.dup_button->click();
    EXPECT_FALSE(records().back().enabled);
    EXPECT_FALSE(records().back().original);
}

TEST_F(AudioTab, TwoRulesMatchingOneStreamConfigureItAndAddACopy) {
    rules(std::vector<AudioMatch>{rule(MatchItem::LANGUAGE, "eng", "aac", "192k"),
                                  rule(MatchItem::CHANNELS, "6", "libopus")});
    load(kvtest::track_tabs_clip());
    // Stream 1 is English and has 6 channels, so both rules hit it: the first configures the
    // source's own record with aac, and the second, finding it taken, appends a copy with libopus.
    // German stream 2 fits neither and stays in the list disabled. Its number 1 is also that of
    // stream 1, so the enabled flag has to be read and not the number.
    EXPECT_EQ(summary(), (Summary{{1, 1, true, true, "aac"}, {2, 1, false, true, ""}, {1, 2, true, false, "libopus"}}));
    EXPECT_EQ(records()[0].conversion_bitrate, "192k");
    EXPECT_FALSE(records()[2].conversion_bitrate);
    EXPECT_EQ(rows()[0]->widgets.conversion->text(), "Conversion: aac");
    EXPECT_EQ(rows()[0]->widgets.conversion->styleSheet(), "border-color: #0055ff");
    EXPECT_TRUE(rows()[1]->widgets.conversion->styleSheet().isEmpty());
    EXPECT_TRUE(dialogs.requests.empty());

    // The source's own tracks only, for a standalone tool.
    container->audio->apply_profile_settings(config().profile(), video().streams->get("audio"), true);
    // With the last argument true the second rule adds no copy, so output 2 is gone and the two
    // source records are as before.
    EXPECT_EQ(summary(), (Summary{{1, 1, true, true, "aac"}, {2, 1, false, true, ""}}));
}

TEST_F(AudioTab, RulesThatSelectNothing) {
    struct Case {
        const char* what;
        korvane::AudioFilters filters;
        std::vector<korvane::ScriptedDialogService::Button> answers;
        size_t questions;
        std::vector<bool> enabled;
    };
    // The filters have three meanings: false switches audio off without asking, a rule list that
    // matches nothing, empty or not, asks once, and monostate enables all tracks without asking.
    const std::vector<Case> cases = {
        {"no audio wanted", false, {}, 0, {false, false}},
        {"an empty rule list, first track taken", std::vector<AudioMatch>{}, {korvane::ScriptedDialogService::Button::Yes}, 1,
         {true, false}},
        {"no match, declined", std::vector<AudioMatch>{rule(MatchItem::TITLE, "nothing like it")},
         {korvane::ScriptedDialogService::Button::No}, 1, {false, false}},
        {"every track", std::monostate{}, {}, 0, {true, true}},
    };
    for (const auto& c : cases) {
        // The dialog service lives through the whole loop; without clearing it, questions of an
        // earlier case would be counted in the next one.
        dialogs.requests.clear();
        dialogs.buttons.assign(c.answers.begin(), c.answers.end());
        rules(c.filters);
        load(kvtest::track_tabs_clip());
        const auto questions = dialogs.of_kind<korvane::QuestionRequest>();
        ASSERT_EQ(questions.size(), c.questions) << c.what;
        if (!questions.empty()) {
            EXPECT_EQ(questions[0].text, "No audio tracks matched for this profile, enable first track?");
            EXPECT_EQ(questions[0].title, "No Audio Match");
        }
        std::vector<bool> enabled;
        for (const auto& r : records()) enabled.push_back(r.enabled);
        EXPECT_EQ(enabled, c.enabled) << c.what;
    }
}

TEST_F(AudioTab, AStandaloneToolEncoderRefusesDuplication) {
    load(kvtest::track_tabs_clip());
    rows()[0]->widgets.dup_button->click();
    for (const char* name : {"HEVC (VCEEncC)", "AVC (NVEncC)", "AV1 (QSVEncC)"}) {
        dialogs.requests.clear();
        // hardware_tool() follows page->chosen, as the last test shows, so the page's choice is
        // set before the container is told of the change.
        page->chosen = name;
        container->change_conversion(name);
        for (int i : {0, 1}) {
            EXPECT_FALSE(rows()[i]->widgets.dup_button->isEnabled()) << name;
            EXPECT_TRUE(rows()[i]->widgets.dup_button->isHidden()) << name;
        }
        const auto errors = dialogs.of_kind<korvane::ErrorRequest>();
        ASSERT_EQ(errors.size(), 1u) << name;
        EXPECT_EQ(errors[0].text, "This encoder does not support duplicating audio tracks, please remove copied tracks!");
    }
    // The copy stays until the user deletes it; then the error is gone.
    EXPECT_EQ(records().size(), 3u);
    rows()[2]->widgets.delete_button->click();
    dialogs.requests.clear();
    container->change_conversion("HEVC (NVEncC)");
    EXPECT_TRUE(dialogs.of_kind<korvane::ErrorRequest>().empty());

    // New rows for a standalone tool start without the button; FFmpeg encoders bring it back.
    load(kvtest::track_tabs_clip());
    // page->chosen is still "AV1 (QSVEncC)" from the loop, as the change to NVEncC above went to
    // the container alone. The rows built by this load are therefore those of a standalone tool.
    EXPECT_TRUE(rows()[0]->widgets.dup_button->isHidden());
    page->chosen = "HEVC (x265)";
    container->change_conversion("HEVC (x265)");
    EXPECT_FALSE(rows()[0]->widgets.dup_button->isHidden());
    EXPECT_TRUE(rows()[0]->widgets.dup_button->isEnabled());
}

TEST_F(AudioTab, TheConversionDialogWritesTheRowsRecord) {
    load(kvtest::track_tabs_clip());
    auto* row = rows()[1];
    row->widgets.conversion->click();
    ASSERT_TRUE(row->conversion_widget);
    auto& dialog = *row->conversion_widget;
    // The title counts rows from 0, so the second row is Track 1 although its stream index and
    // output number are both 2.
    EXPECT_EQ(dialog.windowTitle(), "Audio Conversion for Track 1");
    // The state record's encoders, sorted, after "None".
    EXPECT_EQ(dialog.codec->itemText(1), "aac");
    EXPECT_EQ(dialog.codec->itemText(3), "pcm_s16le");
    dialog.codec->setCurrentText("aac");
    dialog.quality->setCurrentIndex(2);
    dialog.layout_list->setCurrentText("mono");
    // save() carries the choices into the record, relabels the row's button, refreshes the page
    // once and leaves the dialog hidden. The checks below go on using row, so saving must not
    // rebuild the rows.
    dialog.save();
    EXPECT_EQ(records()[1].conversion_codec, "aac");
    EXPECT_EQ(records()[1].conversion_aq, 2);
    EXPECT_EQ(records()[1].downmix, "mono");
    EXPECT_EQ(row->widgets.conversion->text(), "Conversion: aac");
    EXPECT_EQ(page->refreshes, 1);
    EXPECT_FALSE(dialog.isVisible());

    // A queued video comes back with the conversion shown at once.
    const auto stored = records();
    container->audio->reload();
    EXPECT_EQ(rows()[1]->widgets.conversion->text(), "Conversion: aac");
    // stored is a copy taken before the reload, so this holds that rebuilding the rows writes
    // nothing different back into the records.
    EXPECT_EQ(kvtest::dumped(records()), kvtest::dumped(stored));
}

TEST_F(AudioTab, AnUndeterminedLanguageShowsNoLanguage) {
    auto video = probe(kvtest::track_tabs_clip());
    app.korvane.current_video = video;
    korvane::AudioTrack track = korvane::audio_track_from_stream(video->streams->get("audio")[0], 0);
    track.language = "und";
    // The record is put into the video by hand, without load(), so that reload() meets a language
    // code that needs changing. It builds the row and also rewrites the record: "und" becomes an
    // empty string.
    video->audio_tracks = {track};
    container->audio->reload();
    EXPECT_EQ(rows()[0]->widgets.language->currentText(), "No Language Set");
    EXPECT_EQ(records()[0].language, "");
    // "deu" is stored as the bibliographic "ger".
    records()[0].language = "deu";
    container->audio->reload();
    EXPECT_EQ(records()[0].language, "ger");
}

// The encoders of the standalone tools (NVEncC, QSVEncC, VCEEncC) take only
// the source's own tracks; every other encoder takes converted ones too.
TEST_F(AudioTab, TheStandaloneToolsAreTheEncodersOfTheSourcesTracksOnly) {
    const std::set<std::string> tools = {
        "AVC (NVEncC)",  "HEVC (NVEncC)",  "AV1 (NVEncC)",  "AVC (QSVEncC)", "HEVC (QSVEncC)",
        "AV1 (QSVEncC)", "AVC (VCEEncC)",  "HEVC (VCEEncC)", "AV1 (VCEEncC)",
    };
    ASSERT_TRUE(app.korvane.encoders);
    std::set<std::string> offered;
    for (const auto& [name, plugin] : *app.korvane.encoders) {
        page->chosen = name;
        EXPECT_EQ(list().hardware_tool(), tools.contains(name)) << name;
        offered.insert(name);
    }
    // The loop above sees only offered encoders, so a listed name that the scene lacks would pass
    // unnoticed without this check.
    for (const auto& tool : tools) EXPECT_TRUE(offered.contains(tool)) << "the scene offers " << tool;
}
