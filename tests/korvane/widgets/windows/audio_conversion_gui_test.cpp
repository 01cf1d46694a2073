/*
 * Drives the audio conversion dialog through its widgets and save(), then reads what arrived in
 * the track record. The dialog reaches the record through a function that returns its address, so
 * a case creates the record first and keeps it alive as long as the dialog. A successful save
 * fills in codec, quality or bitrate, and downmix, then runs the callback that the fixture counts.
 * A refused save reports through the scripted dialog service and leaves the codec and the count as
 * they were.
 */
#include "korvane/widgets/windows/audio_conversion.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include "korvane/widgets/dialog_service.h"
#include "support/config_sandbox.h"
#include "support/log_capture.h"
#include "support/qt_app.h"

namespace {

class Conversion : public ::testing::Test {
protected:
    // A record of a probed stream with these probe fields.
    static korvane::AudioTrack track(const char* probe) {
        korvane::AudioTrack t;
        t.index = 1;
        t.outdex = 1;
        t.title = "Main";
        t.raw_info = korvane::Tessel(korvane::ordered_json::parse(probe));
        return t;
    }
    // Hands the dialog a reference to the caller's record, not a copy, so the cases see saved
    // values in their own variable. The codecs are passed out of order on purpose: the dialog is
    // expected to sort them.
    std::unique_ptr<korvane::AudioConversion> open(korvane::AudioTrack& record) {
        return std::make_unique<korvane::AudioConversion>(
            app, 0, std::vector<std::string>{"libopus", "aac", "flac"}, [this] { ++callbacks; },
            [&record] { return &record; });
    }

    korvane::KorvaneApp& app = kvtest::korvane_app();
    // Must be declared before `use`, which is built from it. Members are destroyed in reverse
    // order, so `use` goes while this object still exists.
    korvane::ScriptedDialogService dialogs;
    korvane::ScopedDialogService use{dialogs};
    int callbacks = 0;
};

}  // namespace

TEST_F(Conversion, ANewSurroundTrackProposesItsLayoutAndQualityThree) {
    auto record = track(R"j({"channels": 6, "channel_layout": "5.1(side)"})j");
    auto dialog = open(record);
    // "None" holds index 0 ahead of the sorted codecs, which is why "aac" is found at index 1.
    EXPECT_EQ(dialog->codec->currentText(), "None");
    EXPECT_EQ(dialog->codec->itemText(1), "aac");  // sorted
    // The record stores neither a quality nor a bitrate, so the dialog falls back to 3.
    EXPECT_EQ(dialog->quality->currentIndex(), 3);
    EXPECT_EQ(dialog->quality->count(), 11);
    EXPECT_EQ(dialog->quality->itemText(0), "0 - Near Lossless");
    EXPECT_EQ(dialog->quality->itemText(6), "6 Low Quality");
    EXPECT_EQ(dialog->quality->itemText(10), "Custom Bitrate");
    // The rate field opens up when "Custom Bitrate" is selected, and index 3 is not that entry.
    EXPECT_FALSE(dialog->bitrate->isEnabled());
    EXPECT_EQ(dialog->layout_list->currentText(), "5.1(side)");
    EXPECT_EQ(dialog->layout_list->count(), 22);
    dialog->codec->setCurrentText("aac");
    dialog->save();
    EXPECT_EQ(record.conversion_codec, "aac");
    // The list index itself is stored as the quality. The bitrate stays unset, as a save records
    // one or the other.
    EXPECT_EQ(record.conversion_aq, 3);
    EXPECT_FALSE(record.conversion_bitrate);
    EXPECT_EQ(record.downmix, "5.1(side)");
    EXPECT_EQ(callbacks, 1);
}

TEST_F(Conversion, TheLayoutGuessedWhenTheStreamNamesNone) {
    struct Case {
        const char* probe;
        const char* layout;
        bool warned;
    };
    // Without a named layout the channel count decides: 6 gives "5.1" and 1 gives "mono", both
    // with a warning. A count of 9, or none at all, falls to "stereo" silently. A layout that is
    // named but ends on "None" is not replaced by a guess, even though 2 channels are known.
    const Case cases[] = {
        {R"({"channels": 6})", "5.1", true},
        {R"({"channels": 1})", "mono", true},
        {R"({"channels": 9})", "stereo", false},
        {R"({})", "stereo", false},
        {R"({"channels": 2, "channel_layout": "22.2"})", "None", false},
    };
    for (const auto& c : cases) {
        // A new capture for each case keeps one case's warning from satisfying the next. It must
        // exist before the dialog is opened, because the guess is logged during construction.
        kvtest::LogCapture logs;
        auto record = track(c.probe);
        auto dialog = open(record);
        EXPECT_EQ(dialog->layout_list->currentText(), c.layout) << c.probe;
        EXPECT_EQ(logs.has(std::string("WARNING:Channel layout not found for Main, guessing ") + c.layout), c.warned)
            << c.probe;
    }
    // A stored downmix wins over the source's layout.
    auto record = track(R"j({"channels": 6, "channel_layout": "5.1"})j");
    record.downmix = "stereo";
    EXPECT_EQ(open(record)->layout_list->currentText(), "stereo");
}

TEST_F(Conversion, StoredChoicesReopen) {
    auto record = track(R"j({"channels": 2, "channel_layout": "stereo"})j");
    record.conversion_codec = "aac";
    // Zero is a real choice and differs from an unset value: it must select index 0, not the
    // default 3.
    record.conversion_aq = 0;
    auto dialog = open(record);
    EXPECT_EQ(dialog->codec->currentText(), "aac");
    EXPECT_EQ(dialog->quality->currentIndex(), 0);
    EXPECT_FALSE(dialog->bitrate->isEnabled());

    // Leaves the record with a bitrate alone, the same state a save with a custom rate produces.
    record.conversion_aq.reset();
    record.conversion_bitrate = "192";
    dialog = open(record);
    EXPECT_EQ(dialog->quality->currentIndex(), korvane::custom_bitrate_position);
    EXPECT_EQ(dialog->bitrate->text(), "192");
    EXPECT_TRUE(dialog->bitrate->isEnabled());

    // A stored libopus without a rate starts on the bitrate, the quality list still usable.
    record.conversion_bitrate.reset();
    record.conversion_codec = "libopus";
    dialog = open(record);
    EXPECT_EQ(dialog->quality->currentIndex(), korvane::custom_bitrate_position);
    // Choosing libopus by hand in an open dialog locks this list, while loading it from the record
    // does not.
    EXPECT_TRUE(dialog->quality->isEnabled());

    // A codec that is not offered leaves "None".
    record.conversion_codec = "dca";
    EXPECT_EQ(open(record)->codec->currentText(), "None");
}

TEST_F(Conversion, LibopusIsRatedByBitrateAndAnEmptyOneIsRefused) {
    auto record = track(R"j({"channels": 2, "channel_layout": "stereo"})j");
    auto dialog = open(record);
    // Visibility is how the case tells a refused save from an accepted one, so the dialog has to
    // be on screen first.
    dialog->show();
    dialog->codec->setCurrentText("libopus");
    EXPECT_EQ(dialog->quality->currentIndex(), korvane::custom_bitrate_position);
    EXPECT_FALSE(dialog->quality->isEnabled());
    EXPECT_TRUE(dialog->bitrate->isEnabled());

    // The rate is still empty, so the save must stop before it touches the record: one error, no
    // codec stored, no callback, and the dialog stays open for a correction.
    dialog->save();
    const auto errors = dialogs.of_kind<korvane::ErrorRequest>();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text.find("bitrate"), std::string::npos);
    EXPECT_TRUE(record.conversion_codec.empty());
    EXPECT_EQ(callbacks, 0);
    EXPECT_TRUE(dialog->isVisible());

    dialog->bitrate->setText("96");
    dialog->save();
    EXPECT_EQ(record.conversion_codec, "libopus");
    EXPECT_EQ(record.conversion_bitrate, "96");
    // With libopus rated by "96", the quality is left unset.
    EXPECT_FALSE(record.conversion_aq);
    EXPECT_EQ(callbacks, 1);
    EXPECT_FALSE(dialog->isVisible());

    // Another codec gives the quality list back, keeping its choice.
    dialog = open(record);
    // The reopened record holds libopus at 96, so the list starts on the custom entry. Switching
    // codec unlocks the list but does not move it back to 3.
    dialog->codec->setCurrentText("aac");
    EXPECT_TRUE(dialog->quality->isEnabled());
    EXPECT_EQ(dialog->quality->currentIndex(), korvane::custom_bitrate_position);
}

TEST_F(Conversion, NoneCopiesAndNoLayoutIsNoDownmix) {
    auto record = track(R"j({"channels": 2, "channel_layout": "stereo"})j");
    record.conversion_codec = "aac";
    record.downmix = "mono";
    auto dialog = open(record);
    // Index 0 is "None" in both lists. Saving turns it into an empty codec string and an unset
    // downmix, which must replace the stored "aac" and "mono".
    dialog->codec->setCurrentIndex(0);
    dialog->layout_list->setCurrentIndex(0);
    dialog->save();
    EXPECT_EQ(record.conversion_codec, "");
    EXPECT_FALSE(record.downmix);
    // The quality is written even when no codec is chosen; 3 is the default, as the record had
    // none.
    EXPECT_EQ(record.conversion_aq, 3);
}
