/*
 * Drives a subtitle tab over a clip with an English and a French subtitle track, and checks that
 * the on-screen rows and the video's subtitle records tell the same story. Profile settings steer
 * which tracks are kept or burned in while a source is being loaded, so tests that depend on them
 * write the profile first and call load() afterwards. Later clicks go through the row widgets, and
 * their effect is read back from the records, the page's fast flag, the dialogs asked for or the
 * page's log signal. Rows and records are matched by position, which moving a row changes.
 */
#include "korvane/widgets/panels/subtitle_list.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "korvane/models/config.h"
#include "korvane/widgets/panels/audio_list.h"
#include "korvane/widgets/track_scene.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using kvtest::TrackScene;

namespace {

class SubtitleTab : public TrackScene {
protected:
    korvane::SubtitleList& list() { return *container->subtitles; }
    std::vector<korvane::Subtitle*> rows() { return list().subtitle_rows(); }
    // A reference into the current video, not a copy: take a copy before an action whose effect on
    // the records is to be compared.
    std::vector<korvane::SubtitleTrack>& records() { return video().subtitle_tracks; }
    korvane::Profile& profile() { return config().profile(); }

    // Turns subtitle selection on whatever the arguments are. The tracks change only at the next
    // load, while lang_match() sees the new profile straight away.
    void select(bool preferred, std::optional<std::string> language, bool first_only, bool burn_in = false) {
        profile().subtitle_select = true;
        profile().subtitle_select_preferred_language = preferred;
        profile().subtitle_language = std::move(language);
        profile().subtitle_select_first_matching = first_only;
        profile().subtitle_automatic_burn_in = burn_in;
    }
    // In record order, so after a move the first entry is the track now on top, not the first one
    // of the source.
    std::vector<bool> preserved() {
        std::vector<bool> out;
        for (const auto& r : records()) out.push_back(r.enabled);
        return out;
    }
    std::vector<bool> burned() {
        std::vector<bool> out;
        for (const auto& r : records()) out.push_back(r.burn_in);
        return out;
    }
};

korvane::ordered_json stream(const char* text) { return korvane::ordered_json::parse(text); }

}  // namespace

TEST_F(SubtitleTab, TheBuiltInProfilesKeepNoSubtitleAndBurnNone) {
    load(kvtest::track_tabs_clip());
    ASSERT_EQ(records().size(), 2u);
    EXPECT_EQ(preserved(), (std::vector<bool>{false, false}));
    EXPECT_EQ(burned(), (std::vector<bool>{false, false}));
    const auto& english = records()[0];
    // Counted over the streams of the source of every kind, which is why the first subtitle is not
    // 0.
    EXPECT_EQ(english.index, 3);
    EXPECT_EQ(english.language, "eng");
    EXPECT_EQ(english.subtitle_type, "text");
    EXPECT_EQ(english.long_name, "SubRip subtitle");
    EXPECT_TRUE(english.dispositions.at("default"));
    EXPECT_TRUE(records()[1].dispositions.at("forced"));
    EXPECT_EQ(rows()[0]->widgets.name->text(), "  SubRip subtitle");
    EXPECT_EQ(rows()[0]->widgets.language->currentText(), "English");
    EXPECT_EQ(rows()[1]->widgets.language->currentText(), "French");
    // The mark stands where a kept track shows its numbers.
    EXPECT_EQ(rows()[0]->widgets.track_number->text(), "❌");
    ASSERT_NE(rows()[0]->widgets.extract, nullptr);
    // Only the ends' outer move buttons are off.
    EXPECT_FALSE(rows()[0]->widgets.up_button->isEnabled());
    EXPECT_TRUE(rows()[0]->widgets.down_button->isEnabled());
    EXPECT_TRUE(rows()[1]->widgets.up_button->isEnabled());
    EXPECT_FALSE(rows()[1]->widgets.down_button->isEnabled());

    // "Preserve All" numbers them after the two audio tracks.
    list().preserve_all->click();
    EXPECT_EQ(preserved(), (std::vector<bool>{true, true}));
    EXPECT_EQ(records()[0].outdex, 3);
    EXPECT_EQ(records()[1].outdex, 4);
    // The label joins the source index and the output position; for this track both happen to be
    // 4.
    EXPECT_EQ(rows()[1]->widgets.track_number->text(), "4:4");
    // One audio track dropped: the subtitles follow the one left.
    container->audio->audio_rows()[1]->widgets.enable_check->setChecked(false);
    // The output position is worked out again from the audio tracks still kept: with one gone, the
    // first subtitle moves from 3 to 2.
    list().refresh();
    EXPECT_EQ(records()[0].outdex, 2);
    list().unselect_all->click();
    EXPECT_EQ(preserved(), (std::vector<bool>{false, false}));
}

TEST_F(SubtitleTab, PreselectionByTheProfilesLanguage) {
    struct Case {
        const char* what;
        bool preferred;
        std::optional<std::string> language;
        bool first_only;
        std::vector<bool> preserved;
    };
    // Expected values are in source order, English then French. The German case also asks for the
    // first match only, which shows that no track is taken as a fallback when none matches.
    const std::vector<Case> cases = {
        {"every track", false, std::nullopt, false, {true, true}},
        {"the first track only", false, std::nullopt, true, {true, false}},
        {"English", true, "eng", false, {true, false}},
        {"French by its two-letter code", true, "fr", false, {false, true}},
        {"German: none", true, "ger", true, {false, false}},
    };
    for (const auto& c : cases) {
        select(c.preferred, c.language, c.first_only);
        load(kvtest::track_tabs_clip());
        EXPECT_EQ(preserved(), c.preserved) << c.what;
        EXPECT_EQ(burned(), (std::vector<bool>{false, false})) << c.what;
    }
    // Choosing the profile again leaves one record per stream.
    container->new_source();
    // Running the selection over a video that already has records must replace them; appending
    // would give four.
    EXPECT_EQ(records().size(), 2u);

    // The test itself: "en" is English, an untagged or unknown track is kept.
    select(true, "eng", false);
    for (const auto& [probe, kept] : std::vector<std::pair<const char*, bool>>{
             {R"({"tags": {"language": "en"}})", true},
             {R"({"tags": {"language": "eng"}})", true},
             {R"({})", true},
             {R"({"tags": {"language": "qqq"}})", true},
             {R"({"tags": {"language": "fre"}})", false}})
        EXPECT_EQ(list().lang_match(stream(probe)), kept) << probe;
    // The main switch wins over the language: the same "eng" tag that was accepted above is now
    // refused.
    profile().subtitle_select = false;
    EXPECT_FALSE(list().lang_match(stream(R"({"tags": {"language": "eng"}})")));
}

TEST_F(SubtitleTab, AutomaticBurnInTakesTheForcedTrackElseTheDefaultOne) {
    struct Case {
        const char* what;
        std::optional<std::string> language;
        bool disabled;
        std::vector<bool> burned;
    };
    // The French track is forced and the English one is default. Without a language both are
    // candidates and forced wins; with "eng" the French track drops out, so the default one is
    // taken. The last case keeps the profile's burn-in on, so only the configuration switch can
    // explain the empty result.
    const std::vector<Case> cases = {
        {"any language: the forced French track", std::nullopt, false, {false, true}},
        {"English: its default track", "eng", false, {true, false}},
        {"switched off in the configuration", std::nullopt, true, {false, false}},
    };
    for (const auto& c : cases) {
        config().disable_automatic_subtitle_burn_in = c.disabled;
        select(c.language.has_value(), c.language, false, true);
        // Set again before each load, so that a false value afterwards can only come from this
        // case's burn-in.
        page->fast = true;
        load(kvtest::track_tabs_clip());
        EXPECT_EQ(burned(), c.burned) << c.what;
        bool any = false;
        for (size_t i = 0; i < c.burned.size(); ++i) {
            EXPECT_EQ(rows()[i]->widgets.burn_in->isChecked(), c.burned[i]) << c.what;
            any = any || c.burned[i];
        }
        // Burning in needs exact seeking.
        EXPECT_EQ(page->fast, !any) << c.what;
    }
}

TEST_F(SubtitleTab, OnlyOnePreservedTrackBurnsIn) {
    load(kvtest::track_tabs_clip());
    // A ticked burn-in on a track that is not kept blocks nothing.
    rows()[1]->widgets.burn_in->setChecked(true);
    // Ticking burn-in turns fast seeking off even though the track itself is not kept.
    EXPECT_FALSE(page->fast);
    rows()[0]->widgets.enable_check->setChecked(true);
    rows()[0]->widgets.burn_in->setChecked(true);
    EXPECT_TRUE(dialogs.requests.empty());
    // The records hold the state of the burn-in box independently of whether the track is kept, so
    // two can be true at once.
    EXPECT_EQ(burned(), (std::vector<bool>{true, true}));

    // Both kept, the first burning in: a second is refused, the seek method left as it is.
    rows()[1]->widgets.burn_in->setChecked(false);
    // Kept only after its burn-in was cleared; otherwise two kept tracks would be burning in
    // before the refusal under test.
    rows()[1]->widgets.enable_check->setChecked(true);
    page->fast = true;
    rows()[1]->widgets.burn_in->setChecked(true);
    const auto errors = dialogs.of_kind<korvane::ErrorRequest>();
    // Exactly one: unticking the refused box must not raise a second dialog.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "There is an existing burn-in track, only one can be enabled at a time");
    EXPECT_FALSE(rows()[1]->widgets.burn_in->isChecked());
    EXPECT_EQ(burned(), (std::vector<bool>{true, false}));
    EXPECT_TRUE(page->fast);

    // A queued video comes back with its burn-in ticked.
    const auto stored = records();
    list().reload();
    EXPECT_TRUE(rows()[0]->widgets.burn_in->isChecked());
    EXPECT_TRUE(rows()[0]->widgets.enable_check->isChecked());
    // The copy taken before reload() shows that rebuilding the rows writes nothing different back
    // into the records.
    EXPECT_EQ(kvtest::dumped(records()), kvtest::dumped(stored));
}

TEST_F(SubtitleTab, MovesCarryTheRecordsAndTheLanguageIsTheUsersChoice) {
    load(kvtest::track_tabs_clip());
    list().preserve_all->click();
    rows()[1]->widgets.up_button->click();
    // The source index travels with the record, while the output position belongs to the place in
    // the list: French keeps 4 but takes over 3.
    EXPECT_EQ(records()[0].index, 4);
    EXPECT_EQ(records()[0].outdex, 3);
    rows()[0]->widgets.language->setCurrentText("German");
    // The box shows a language name, but the record stores its three-letter code.
    EXPECT_EQ(records()[0].language, "ger");
    EXPECT_EQ(records()[1].language, "eng");
    EXPECT_TRUE(rows()[0]->widgets.up_button->isEnabled() == false);
}

TEST_F(SubtitleTab, PictureSubtitlesHaveNoExtract) {
    auto video = probe(kvtest::track_tabs_clip());
    // The probed data is altered before the tab sees it, because type and name are read from it
    // when the records are built. Without a long name, the label falls back to the subtitle type.
    video->streams->json()["subtitle"][0]["codec_name"] = "dvb_subtitle";
    video->streams->json()["subtitle"][0].erase("codec_long_name");
    {
        // Held just for this block, so it is released before the checks.
        korvane::LoadingGuard hold(*page);
        app.korvane.current_video = video;
        container->new_source();
    }
    EXPECT_EQ(records()[0].subtitle_type, "picture");
    EXPECT_EQ(records()[0].long_name, "Subtitle Type:picture");
    // DVB subtitles are bitmaps and cannot be written as SRT text. The button is not created at
    // all, so code using it must expect null.
    EXPECT_EQ(rows()[0]->widgets.extract, nullptr);
    EXPECT_NE(rows()[1]->widgets.extract, nullptr);
}

TEST_F(SubtitleTab, ExtractWritesAnSrtFileBesideTheOutput) {
    load(kvtest::track_tabs_clip());
    kvtest::LogCapture logs;
    std::vector<std::string> lines;
    QObject::connect(page.get(), &korvane::MainPage::thread_logging_signal, page.get(),
                     [&](const QString& line) { lines.push_back(line.toStdString()); });
    page->output = (sandbox.root() / "out.mkv").string();
    auto* row = rows()[1];
    row->widgets.extract->click();
    // The click only starts the extraction; the button gives way to the loading label at once and
    // returns when the work ends. isHidden() is asked because isVisible() would also be false
    // whenever a parent window is not shown.
    EXPECT_TRUE(row->widgets.extract->isHidden());
    EXPECT_FALSE(row->widgets.loading_label->isHidden());
    ASSERT_TRUE(kvtest::eventually([&] { return !row->widgets.extract->isHidden(); }));
    EXPECT_TRUE(row->widgets.loading_label->isHidden());
    // The name is the whole output name, extension included, then the source index of the track:
    // out.mkv, 4, srt.
    const fs::path file = sandbox.root() / "out.mkv.4.srt";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_NE(kvtest::read_file(file).find("Bonjour"), std::string::npos);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "INFO:Extracting subtitles to " + file.string());
    EXPECT_EQ(lines[1], "INFO:Extracted subtitles successfully");

    // A failing FFmpeg is only reported; the row comes back all the same.
    lines.clear();
    // The missing folder makes the output impossible to open, which forces the failure.
    page->output = (sandbox.root() / "no such folder" / "out.mkv").string();
    row->widgets.extract->click();
    ASSERT_TRUE(kvtest::eventually([&] { return !row->widgets.extract->isHidden(); }));
    ASSERT_EQ(lines.size(), 2u);
    // Position 0 makes this a prefix test, as the error text after the colon varies.
    EXPECT_EQ(lines[1].rfind("WARNING:Could not extract subtitle track 4: ", 0), 0u) << lines[1];
}
