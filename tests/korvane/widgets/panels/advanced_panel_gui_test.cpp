/*
 * Tests the advanced tab inside the full main widget, and a few of its helper functions without
 * any widget. Most tests load a clip, change controls or the profile, and then read the result
 * either from the controls or from the video settings that the tab writes. Profile values must be
 * set before load(), since loading a source is what brings them into the controls. Settings travel
 * the other way too: a stored set is given to reset() and must reappear in the controls.
 */
#include "korvane/widgets/panels/advanced_panel.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "korvane/models/config.h"
#include "korvane/widgets/track_scene.h"
#include "support/log_capture.h"

using kvtest::TrackScene;

namespace {

// The accessors look up the container, profile and video at each call, so they follow a new load
// instead of keeping an old object.
class AdvancedTab : public TrackScene {
protected:
    korvane::AdvancedPanel& tab() { return *container->advanced; }
    korvane::AdvancedOptions& profile() { return config().profile().advanced_options; }
    // The settings a refresh collects.
    const korvane::VideoSettings& collected() {
        // Blank settings go in first, so a value found afterwards was written by this update and
        // is not a leftover. The returned reference points into the current video: a later call
        // changes what an earlier result shows.
        video().video_settings = korvane::VideoSettings{};
        tab().update_settings();
        return video().video_settings;
    }
    // The order is primaries, transfer, space, and the expected lists in the tests rely on it.
    std::vector<std::string> colours() {
        return {tab().color_primaries->currentText().toStdString(), tab().color_transfer->currentText().toStdString(),
                tab().color_space->currentText().toStdString()};
    }
};

using Colours = std::vector<std::string>;

}  // namespace

TEST_F(AdvancedTab, AFreshTabYieldsTheDefaults) {
    const korvane::AdvancedOptions options = tab().get_settings();
    EXPECT_EQ(korvane::records::dump(options), korvane::records::dump(korvane::AdvancedOptions{}));
    EXPECT_EQ(options.video_speed, korvane::Number(1));
    EXPECT_EQ(options.deblock_size, 16);
    EXPECT_EQ(options.tone_map, "hable");
    EXPECT_EQ(tab().tone_map->count(), 7);
    EXPECT_EQ(tab().deblock_size->count(), 19);
    EXPECT_EQ(tab().video_speed->count(), 9);
    EXPECT_EQ(tab().color_primaries->count(), 13);
    EXPECT_EQ(tab().color_transfer->count(), 30);
    EXPECT_EQ(tab().color_space->count(), 16);
    EXPECT_TRUE(tab().incoming_same_as_source->isChecked());
    EXPECT_FALSE(tab().incoming_fps->isEnabled());
    // Without a video nothing is written.
    tab().update_settings();
}

TEST_F(AdvancedTab, ChoicesAreWrittenIntoTheVideosSettings) {
    load(kvtest::h264_clip());
    // The label names the playback speed while the stored number is its inverse: "1/2" is stored
    // as 2, and 0.5 is shown as "2x".
    tab().video_speed->setCurrentText("1/2");
    tab().tone_map->setCurrentText("mobius");
    tab().vsync->setCurrentText("cfr");
    tab().deblock->setCurrentText("strong");
    tab().deblock_size->setCurrentText("128");
    tab().color_transfer->setCurrentText("smpte2084");
    tab().incoming_same_as_source->setChecked(false);
    EXPECT_TRUE(tab().incoming_fps->isEnabled());
    tab().incoming_fps->setText("24000/1001");
    // Eight control edits come before this line, so the bound fits one refresh for each and leaves
    // room for more.
    EXPECT_GE(page->refreshes, 8);
    const auto& s = collected();
    EXPECT_EQ(s.video_speed, korvane::Number(2));
    EXPECT_EQ(s.tone_map, "mobius");
    EXPECT_EQ(s.vsync, "cfr");
    EXPECT_EQ(s.deblock, "strong");
    EXPECT_EQ(s.deblock_size, 128);
    EXPECT_EQ(s.color_transfer, "smpte2084");
    // A control left at "Unspecified" gives an empty optional, not the label's text. The output
    // rate is likewise empty while its box for the source's rate stays ticked.
    EXPECT_FALSE(s.color_primaries);
    EXPECT_EQ(s.source_fps, "24000/1001");
    EXPECT_FALSE(s.output_fps);

    // The rate cap takes both fields or neither.
    tab().maxrate->setText("5000");
    EXPECT_FALSE(collected().maxrate);
    EXPECT_FALSE(collected().bufsize);
    tab().bufsize->setText("10000");
    EXPECT_EQ(collected().maxrate, 5000);
    EXPECT_EQ(collected().bufsize, 10000);
    // A lone minus sign is not a number, so the pair is incomplete again and the 5000 still in the
    // other field is not written either.
    tab().bufsize->setText("-");  // partial input
    EXPECT_FALSE(collected().maxrate);
    EXPECT_FALSE(tab().updating);

    // Denoise: the preset of method and strength; no method, nothing.
    tab().denoise_strength->setCurrentText("strong");
    // A strength alone selects no filter, because the method is still "none".
    EXPECT_FALSE(collected().denoise);
    tab().denoise_type->setCurrentText("hqdn3d");
    EXPECT_EQ(collected().denoise, "hqdn3d=luma_spatial=10:chroma_spatial=7.5:luma_tmp=15:chroma_tmp=11.25");
    const auto options = tab().get_settings();
    // The profile form keeps list positions, not the filter text: hqdn3d is entry 3 and strong is
    // entry 2, counted from zero.
    EXPECT_EQ(options.denoise_type_index, 3);
    EXPECT_EQ(options.denoise_strength_index, 2);
}

TEST_F(AdvancedTab, EqualizerValuesInDecimalForm) {
    load(kvtest::h264_clip());
    struct Case {
        const char* typed;
        std::optional<std::string> stored;
    };
    // Accepted text is stored as a plain decimal with at least one digit after the point, so "1e3"
    // becomes "1000.0" and "+2" loses its sign. An empty optional marks text that must store
    // nothing.
    const Case cases[] = {{"1", "1.0"}, {".5", "0.5"}, {"1e3", "1000.0"}, {"-0.25", "-0.25"}, {"+2", "2.0"},
                          {"", std::nullopt}, {"-", std::nullopt}, {"1e", std::nullopt}};
    for (const auto& c : cases) {
        // Each case gets its own capture, so a warning is matched to the text that caused it.
        kvtest::LogCapture logs;
        tab().brightness->setText(c.typed);
        tab().contrast->setText("1.5");
        const auto& s = collected();
        EXPECT_EQ(s.brightness, c.stored) << c.typed;
        // A rejected brightness must not keep the contrast from being written.
        EXPECT_EQ(s.contrast, "1.5") << c.typed;
        const bool warned = logs.has("WARNING:Invalid brightness value");
        // A warning is due only for text that is present but unusable: "-" and "1e" warn, while an
        // empty field is simply unset.
        EXPECT_EQ(warned, !c.stored && std::string(c.typed) != "") << c.typed;
        EXPECT_EQ(tab().get_settings().brightness, c.stored) << c.typed;
    }
}

TEST_F(AdvancedTab, RemoveHdrTagsBt709AndUntickingTakesTheSourceBack) {
    load(kvtest::hdr10_clip());
    EXPECT_EQ(colours(), (Colours{"bt2020", "smpte2084", "bt2020nc"}));
    page->hdr_removed = true;
    // hdr_settings() writes to the video itself, so the checks below read the settings directly.
    // Going through collected() would blank them and hide whether this call did the work.
    tab().hdr_settings();
    EXPECT_EQ(colours(), (Colours{"bt709", "Unspecified", "Unspecified"}));
    EXPECT_EQ(video().video_settings.color_primaries, "bt709");
    EXPECT_FALSE(video().video_settings.color_transfer);
    EXPECT_FALSE(video().video_settings.color_space);

    page->hdr_removed = false;
    // Only the transfer is overridden, so the profile wins for that one control and the other two
    // return to the source's tags.
    profile().color_transfer = "bt709";
    tab().hdr_settings();
    EXPECT_EQ(colours(), (Colours{"bt2020", "bt709", "bt2020nc"}));

    // A new source with Remove HDR ticked stays untagged for the tone-mapped picture.
    profile().color_transfer.reset();
    page->hdr_removed = true;
    load(kvtest::hdr10_clip());
    EXPECT_EQ(colours(), (Colours{"bt709", "Unspecified", "Unspecified"}));
    const auto& s = collected();
    EXPECT_EQ(s.color_primaries, "bt709");
    EXPECT_FALSE(s.color_transfer);
    EXPECT_FALSE(s.color_space);
}

TEST_F(AdvancedTab, AProfilesOptionsAreShownForANewSource) {
    profile().video_speed = 0.5;
    // An empty name in the profile is shown as "none", and collecting then writes "none" rather
    // than an empty string.
    profile().tone_map = "";
    profile().deblock = "weak";
    profile().deblock_size = 32;
    profile().output_fps = "30";
    // Position 1 in both lists means nlmeans at moderate strength, which collects as
    // "nlmeans=s=1.0:p=7:r=15".
    profile().denoise_type_index = 1;
    profile().denoise_strength_index = 1;
    profile().maxrate = 3000;
    profile().color_primaries = "bt470bg";
    load(kvtest::h264_clip());
    EXPECT_EQ(tab().video_speed->currentText(), "2x");
    EXPECT_EQ(tab().tone_map->currentText(), "none");
    EXPECT_EQ(tab().vsync->currentText(), "Unspecified");
    EXPECT_EQ(tab().deblock->currentText(), "weak");
    EXPECT_EQ(tab().deblock_size->currentText(), "32");
    EXPECT_FALSE(tab().outgoing_same_as_source->isChecked());
    EXPECT_EQ(tab().outgoing_fps->text(), "30");
    EXPECT_TRUE(tab().incoming_same_as_source->isChecked());
    EXPECT_EQ(tab().denoise_type->currentText(), "nlmeans");
    EXPECT_EQ(tab().denoise_strength->currentText(), "moderate");
    EXPECT_EQ(tab().color_primaries->currentText(), "bt470bg");
    EXPECT_EQ(tab().maxrate->text(), "3000");
    EXPECT_EQ(collected().tone_map, "none");
    EXPECT_EQ(collected().denoise, "nlmeans=s=1.0:p=7:r=15");
    // The source's rate, constant.
    EXPECT_EQ(tab().source_frame_rate->text(), "25     ( Constant )");
}

TEST_F(AdvancedTab, AQueuedVideosStoredValuesComeBack) {
    load(kvtest::h264_clip());
    // These two edits have no counterpart in the stored settings, so reset() must put both
    // controls back to "none" instead of leaving them as they were.
    tab().deblock->setCurrentText("strong");
    tab().denoise_type->setCurrentText("nlmeans");
    korvane::VideoSettings stored;
    stored.video_speed = 4;
    stored.brightness = "0.5";
    stored.vsync = "vfr";
    stored.maxrate = 1000;
    stored.bufsize = 2000;
    // A stored source rate unticks its box and fills the field, while the absent output rate
    // leaves the other box ticked.
    stored.source_fps = "50";
    stored.color_space = "bt709";
    stored.deblock_size = 64;
    stored.tone_map = "reinhard";
    stored.video_title = "Title";
    stored.video_track_title = "Track";
    tab().reset(stored);
    EXPECT_EQ(tab().deblock->currentText(), "none");
    EXPECT_EQ(tab().denoise_type->currentText(), "none");
    EXPECT_EQ(tab().video_speed->currentText(), "1/4");
    EXPECT_EQ(tab().brightness->text(), "0.5");
    EXPECT_EQ(tab().vsync->currentText(), "vfr");
    EXPECT_EQ(tab().bufsize->text(), "2000");
    EXPECT_FALSE(tab().incoming_same_as_source->isChecked());
    EXPECT_EQ(tab().incoming_fps->text(), "50");
    EXPECT_TRUE(tab().outgoing_same_as_source->isChecked());
    EXPECT_EQ(colours(), (Colours{"Unspecified", "Unspecified", "bt709"}));
    EXPECT_EQ(tab().deblock_size->currentText(), "64");
    EXPECT_EQ(tab().tone_map->currentText(), "reinhard");
    EXPECT_EQ(tab().video_title->text(), "Title");
    EXPECT_EQ(tab().video_track_title->text(), "Track");
    // Only the filter text is stored, so reset() has to find the method and strength from it:
    // preset 4, 1 must come back as vaguedenoiser and moderate.
    stored.denoise = std::string(korvane::denoise_preset(4, 1));
    tab().reset(stored);
    EXPECT_EQ(tab().denoise_type->currentText(), "vaguedenoiser");
    EXPECT_EQ(tab().denoise_strength->currentText(), "moderate");
}

TEST_F(AdvancedTab, TheSourceFrameRateText) {
    struct Case {
        const char* rate;
        const char* average;
        const char* text;
    };
    // The ending says constant when the two rates agree and variable otherwise. A whole rate loses
    // its denominator, 30000/1001 gains the rounded 29.970, and text that gives no usable rate,
    // such as "25/0", is shown unchanged. The spacing is part of the expected text.
    const Case cases[] = {
        {"30000/1001", "30000/1001", "30000/1001   [ ~29.970 ]      ( Constant )"},
        {"25/1", "24/1", "25     ( Variable )"},
        {"24", "24", "24     ( Constant )"},
        {"25/0", "25/0", "25/0      ( Constant )"},
        {"a/b", "25/1", "a/b      ( Variable )"},
    };
    for (const auto& c : cases) EXPECT_EQ(korvane::frame_rate_text(c.rate, c.average), c.text) << c.rate;
}

TEST(AdvancedHelpers, EmptyChoicesAndSpeedLabels) {
    for (const char* empty : {"none", "None", "Unspecified", "unspecified", "Same as Source"})
        EXPECT_FALSE(korvane::non(empty)) << empty;
    EXPECT_EQ(korvane::non("hable"), "hable");
    EXPECT_EQ(korvane::get_key(korvane::video_speeds(), korvane::Number(0.1)), "10x");
    // A speed that is not in the table gives an empty label rather than the nearest one.
    EXPECT_EQ(korvane::get_key(korvane::video_speeds(), korvane::Number(3)), "");
    EXPECT_EQ(korvane::deblock_sizes().front(), "4");
    EXPECT_EQ(korvane::deblock_sizes()[16], "128");
    EXPECT_EQ(korvane::deblock_sizes().back(), "512");
}
