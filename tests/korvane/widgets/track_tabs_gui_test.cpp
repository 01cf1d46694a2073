// The audio, subtitle, cover and advanced tabs in the main widget: what the
// user chooses in each reaches the built command line, and FFmpeg converts
// the clip into a file that carries those choices.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

#include "korvane/probe/vane.h"
#include "korvane/widgets/main_scene.h"
#include "korvane/widgets/panels/advanced_panel.h"
#include "korvane/widgets/panels/audio_list.h"
#include "korvane/widgets/panels/cover_panel.h"
#include "korvane/widgets/panels/subtitle_list.h"
#include "korvane/widgets/windows/audio_conversion.h"
#include "korvane/widgets/windows/disposition.h"
#include "korvane/base/command_line.h"

namespace fs = std::filesystem;
using kvtest::MainScene;

namespace {

// True when `part` stands in `args` as consecutive arguments.
bool has_run(const std::vector<std::string>& args, const std::vector<std::string>& part) {
    // The match must be contiguous and in order: {"-map", "0:4"} is not found in "-map 0:1 -c
    // 0:4". An empty `part` is found in any non-empty `args`.
    return std::search(args.begin(), args.end(), part.begin(), part.end()) != args.end();
}

// Brackets keep argument boundaries visible in a failure message, so an argument with a space
// inside shows as one piece: [title=My Video].
std::string joined(const std::vector<std::string>& args) {
    std::string out;
    for (const auto& a : args) out += "[" + a + "] ";
    return out;
}

// `nth` counts from zero among streams of the given type. It drops only on a type match, because
// && skips the decrement otherwise: with nth 1, the first audio stream lowers it to 0 and the
// second is returned. The pointer refers into `streams`, which must outlive it.
const korvane::ordered_json* stream_of(const korvane::ordered_json& streams, const char* type, int nth) {
    for (const auto& s : streams)
        if (s.value("codec_type", "") == type && nth-- == 0) return &s;
    return nullptr;
}

// A null stream, absent tags or an absent name all give an empty string, so a missing stream shows
// up as a failed comparison instead of a null dereference.
std::string tag(const korvane::ordered_json* stream, const char* name) {
    if (!stream || !stream->contains("tags")) return {};
    return (*stream)["tags"].value(name, std::string());
}

}  // namespace

TEST_F(MainScene, EveryTracksTabsChoicesReachTheCommandAndTheConvertedFile) {
    auto main = make_main();
    const fs::path clip = kvtest::track_tabs_clip();
    {
        // The guard lives only for this block, so loading has ended by the time page_update() runs
        // below.
        korvane::LoadingGuard hold(*main);
        auto video = std::make_shared<korvane::Video>();
        video->source = clip;
        // Set before the covers are extracted, as the cover is later expected in this folder as
        // cover.jpg.
        video->work_path = main->get_temp_work_path();
        korvane::parse(*video, kvtest::ffprobe_tool());
        korvane::extract_attachments(*video, kvtest::ffmpeg_tool());
        app.korvane.current_video = video;
        main->input_video = clip;
        main->source_video_path_widget->setText(QString::fromStdString(clip.string()));
        main->widgets.output_directory->setText(QString::fromStdString(sandbox.root().string()));
        main->output_video_path_widget->setText("out");
        main->widgets.video_track->addItem("0: h264 8-bit ");
        main->enable_all();
        // Comes after the current video is in place, since the tabs take their tracks from it.
        main->video_options->new_source();
    }
    main->page_update();
    main->widgets.convert_to->setCurrentText("AVC (x264)");
    auto& tabs = *main->video_options;

    // Audio: the commentary first, retitled, French, marked as a comment; the
    // 5.1 track converted to AAC stereo at 96 kb/s.
    auto rows = tabs.audio->audio_rows();
    ASSERT_EQ(rows.size(), 2u);
    rows[1]->widgets.up_button->click();
    // The click changed the row order, so the rows are fetched again: rows[0] is now source stream
    // 0:2, the commentary, and rows[1] is 0:1.
    rows = tabs.audio->audio_rows();
    rows[0]->widgets.title->setText("Director Commentary");
    rows[0]->widgets.language->setCurrentText("French");
    rows[0]->widgets.dispositions->click();
    rows[0]->disposition_widget->extras.at("comment")->setChecked(true);
    // Ticking the box is not the last step; this call applies the ticked dispositions to the row.
    rows[0]->disposition_widget->set_dispositions();
    rows[1]->widgets.conversion->click();
    auto& conversion = *rows[1]->conversion_widget;
    conversion.codec->setCurrentText("aac");
    // Selects the custom entry so that the typed bitrate counts: 96 becomes "-b:2 96k".
    conversion.quality->setCurrentIndex(korvane::custom_bitrate_position);
    conversion.bitrate->setText("96");
    conversion.layout_list->setCurrentText("stereo");
    conversion.save();

    // Subtitles: the English track kept, the French one dropped.
    auto subtitles = tabs.subtitles->subtitle_rows();
    ASSERT_EQ(subtitles.size(), 2u);
    // Only the first row is touched; the second is expected to stay out of the command, which the
    // check for 0:4 confirms.
    subtitles[0]->widgets.enable_check->setChecked(true);

    // Advanced: a title, a rate cap, a colour tag and a denoise preset.
    auto& advanced = *tabs.advanced;
    advanced.video_title->setText("My Video");
    advanced.maxrate->setText("500");
    advanced.bufsize->setText("1000");
    advanced.color_primaries->setCurrentText("bt709");
    advanced.denoise_type->setCurrentText("hqdn3d");

    // The cover stays passed through.
    ASSERT_TRUE(tabs.attachments->poster.copy->isChecked());

    // No page_update() follows the edits above, so the command read here has to reflect them
    // through the widgets' own signals.
    const auto& commands = app.korvane.current_video->video_settings.conversion_commands;
    ASSERT_EQ(commands.size(), 1u);
    const auto args = korvane::split_command(commands[0].command);
    const fs::path cover = *app.korvane.current_video->work_path / "cover.jpg";
    // Output streams are numbered video 0, commentary 1, surround 2, subtitle 3 and cover 4, hence
    // source 0:2 paired with "-c:1". Each inner list must be contiguous, but the order of the
    // lists among themselves is not checked.
    const std::vector<std::vector<std::string>> expected = {
        {"-map", "0:2", "-metadata:s:1", "title=Director Commentary", "-metadata:s:1", "handler=Director Commentary",
         "-metadata:s:1", "language=fre", "-c:1", "copy", "-disposition:1", "comment"},
        {"-map", "0:1", "-metadata:s:2", "title=Surround", "-metadata:s:2", "handler=Surround", "-metadata:s:2",
         "language=eng", "-c:2", "aac", "-b:2", "96k", "-ac:2", "2", "-filter:2", "aformat=channel_layouts=stereo",
         "-disposition:2", "default"},
        {"-map", "0:3", "-c:3", "copy", "-disposition:3", "default", "-metadata:s:3", "language=eng"},
        {"-attach", cover.string(), "-metadata:s:4", "mimetype=image/jpeg", "-metadata:s:4", "filename=cover.jpg"},
        {"-metadata", "title=My Video"},
        {"-maxrate:v", "500k", "-bufsize:v", "1000k"},
        {"-color_primaries", "bt709"},
        {"-c:v", "libx264"},
    };
    for (const auto& part : expected) EXPECT_TRUE(has_run(args, part)) << joined(part) << "\nin " << joined(args);
    EXPECT_FALSE(has_run(args, {"-map", "0:4"})) << joined(args);
    // Looked for as a substring, because the filter may sit inside a longer filter argument.
    EXPECT_TRUE(std::any_of(args.begin(), args.end(),
                            [](const std::string& a) { return a.find("hqdn3d=luma_spatial=2") != std::string::npos; }))
        << joined(args);

    // The line as the worker runs it.
    const auto result = korvane::execute(args);
    // Stops here on failure, since the checks below need the finished file.
    ASSERT_EQ(result.returncode, 0) << result.err;
    const fs::path output = sandbox.root() / "out.mkv";
    ASSERT_TRUE(fs::exists(output));
    const auto probed = korvane::probe(kvtest::ffprobe_tool(), output);
    const auto& streams = probed["streams"];
    const auto* first = stream_of(streams, "audio", 0);
    const auto* second = stream_of(streams, "audio", 1);
    // Both pointers must be non-null before the dereferences below.
    ASSERT_TRUE(first && second);
    EXPECT_EQ(tag(first, "title"), "Director Commentary");
    EXPECT_EQ(tag(first, "language"), "fre");
    EXPECT_EQ((*first)["disposition"].value("comment", 0), 1);
    EXPECT_EQ(tag(second, "title"), "Surround");
    EXPECT_EQ((*second)["channels"], 2);
    // Index 2 would be a third audio stream, so null here means exactly two were written.
    EXPECT_EQ(stream_of(streams, "audio", 2), nullptr);
    const auto* subtitle = stream_of(streams, "subtitle", 0);
    ASSERT_TRUE(subtitle);
    EXPECT_EQ(tag(subtitle, "language"), "eng");
    EXPECT_EQ(stream_of(streams, "subtitle", 1), nullptr);
    // Matroska gives an attached JPEG back as an attached picture.
    const auto cover_stream = std::find_if(streams.begin(), streams.end(), [](const auto& s) {
        // Found by its filename tag instead of its type, since an attached picture is listed as a
        // video stream.
        return tag(&s, "filename") == "cover.jpg";
    });
    ASSERT_NE(cover_stream, streams.end());
    EXPECT_EQ(tag(&*cover_stream, "mimetype"), "image/jpeg");
    // This title belongs to the container, not to a stream, so it is read from the format section.
    EXPECT_EQ(probed["format"]["tags"].value("title", std::string()), "My Video");
}
