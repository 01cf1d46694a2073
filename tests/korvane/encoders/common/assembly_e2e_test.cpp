// Assembled lines run for real: split as the runner splits them, run with
// FFmpeg on a generated Matroska clip, and the output read back with ffprobe.

#include <gtest/gtest.h>

#include <memory>

#include "korvane/encoders/common/ffmpeg_assembly.h"
#include "korvane/models/ffmpeg_settings.h"
#include "korvane/base/command_line.h"
#include "support/clip_readings.h"
#include "support/media.h"
#include "support/test_support.h"

using korvane::ordered_json;
namespace fs = std::filesystem;

namespace {

// Stream 0 H.264 video 320x240, 1 AAC 5.1, 2 AAC stereo, 3 and 4 SRT subtitles
// (eng, fre); beside it a PNG and a JPEG cover.
struct Media {
    // Declared first because the paths below are built from it, and members are initialised in
    // declaration order. The blank and the apostrophe in the clip's name make each run also check
    // the quoting of the input path.
    kvtest::TempDir dir{"kv_assembly"};
    fs::path clip = dir / "source clip's.mkv";
    fs::path cover_png = dir / "front.png";
    fs::path cover_jpg = dir / "back.jpg";
};

std::unique_ptr<Media> make_media() {
    auto m = std::make_unique<Media>();
    // Two cues that together fill the two seconds of the clip.
    const std::string srt = "1\n00:00:00,000 --> 00:00:01,500\nHello there\n\n2\n00:00:01,500 --> 00:00:02,000\nBye\n";
    kvtest::write_file(m->dir / "eng.srt", srt);
    kvtest::write_file(m->dir / "fre.srt", srt);
    // The order of the -map options fixes the stream numbers the tests pass to audio() and
    // subtitle(): video 0, surround 1, stereo 2, then the two subtitles 3 and 4. Six expressions
    // separated by bars give the six channels of 5.1. The sine source is mono, so -ac:a:1 2 is
    // what makes the second audio track stereo.
    kvtest::copy_of_clip(
        {"clip.mkv",
         {{"eng.srt", srt}, {"fre.srt", srt}},
         {{"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i",
           "aevalsrc=sin(440*2*PI*t)|sin(550*2*PI*t)|sin(660*2*PI*t)|0.1*sin(60*2*PI*t)|sin(770*2*PI*t)|"
           "sin(880*2*PI*t):c=5.1:d=2",
           "-f", "lavfi", "-i", "sine=frequency=330:duration=2", "-i", "eng.srt", "-i", "fre.srt", "-map", "0:v",
           "-map", "1:a", "-map", "2:a", "-map", "3", "-map", "4", "-c:v", "libx264", "-preset", "ultrafast",
           "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac:a:1", "2", "-c:s", "srt", "-metadata:s:s:0", "language=eng",
           "-metadata:s:s:1", "language=fre", "clip.mkv"}}},
        m->clip);
    kvtest::copy_of_clip(
        {"front.png", {}, {{"-f", "lavfi", "-i", "color=c=red:s=64x64", "-frames:v", "1", "front.png"}}},
        m->cover_png);
    kvtest::copy_of_clip(
        {"back.jpg", {}, {{"-f", "lavfi", "-i", "color=c=blue:s=64x64", "-frames:v", "1", "back.jpg"}}},
        m->cover_jpg);
    return m;
}

// `source`: the clip the tests never change, read as readings of sources are kept.
ordered_json probe(const fs::path& file, bool source = false) {
    const std::vector<std::string> argv{"ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json",
                                        file.string()};
    // A reading of the source goes through run_reading with the file it belongs to. Outputs differ
    // from test to test, so they are probed with a plain run.
    const auto r = source ? kvtest::run_reading(argv, file) : kvtest::run(argv);
    // The ASSERT macros need a void function, so a failed ffprobe is recorded here and parsing
    // still goes ahead. Empty output then throws from parse, and r.err shows the cause.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return ordered_json::parse(r.out);
}

// The probe's streams grouped by kind, as the video record keeps them.
korvane::Tessel grouped(const ordered_json& probed) {
    // The three arrays exist before the loop, so a kind with no streams is an empty list and not a
    // missing key. Streams keep the probe's order inside their group, and their own index field.
    ordered_json g = {
        {"video", ordered_json::array()}, {"audio", ordered_json::array()}, {"subtitle", ordered_json::array()}};
    for (const auto& s : probed["streams"]) g[s["codec_type"].get<std::string>()].push_back(s);
    return korvane::Tessel(g);
}

// Quotes, a backslash, two forms of command substitution and a newline. The title has to come back
// from ffprobe character for character, and a shell anywhere on the way would leave a file named
// pwned.
const std::string hostile_title = "Director's \"cut\" \\ $(touch pwned) `id`\nsecond line";

// The media is made once for the suite and shared, while GoogleTest builds a new fixture object
// for each test, so source_probe_ starts empty every time. A test calls video() first, then
// audio(), subtitle() and cover() to fill the record, and convert() last.
class AssemblyRun : public testing::Test {
protected:
    // Ownership passes to the static pointer until TearDownTestSuite deletes it, which also
    // destroys the TempDir member.
    static void SetUpTestSuite() { media_ = make_media().release(); }
    static void TearDownTestSuite() {
        delete media_;
        media_ = nullptr;
    }

    // Has to run before audio(), because it fills source_probe_, from which audio() takes its
    // stream records. The method is const, so that member is mutable.
    korvane::Video video(const std::string& output_name) const {
        korvane::Video v;
        v.source = media_->clip;
        source_probe_ = probe(media_->clip, true);
        v.streams = grouped(source_probe_);
        v.video_settings.output_path = media_->dir / output_name;
        korvane::x264Settings settings;
        settings.pix_fmt = "yuv420p";
        v.video_settings.video_encoder_settings = settings;
        return v;
    }

    // index is the stream number in the source and outdex the one asked for in the output. If
    // video() has not run, the subscripts turn the empty probe into null entries instead of
    // failing, and the track gets a null record.
    korvane::AudioTrack audio(int index, int outdex) const {
        korvane::AudioTrack t;
        t.index = index;
        t.outdex = outdex;
        t.raw_info = korvane::Tessel(source_probe_["streams"][index]);
        return t;
    }

    static korvane::SubtitleTrack subtitle(int index, int outdex, std::string language) {
        korvane::SubtitleTrack t;
        t.index = index;
        t.outdex = outdex;
        t.language = std::move(language);
        t.subtitle_type = "text";
        return t;
    }

    // The role becomes the attachment's name without an extension. The builder adds one from the
    // image type, so "cover" with front.png is read back as cover.png.
    static korvane::AttachmentTrack cover(const fs::path& file, std::string role, int outdex) {
        korvane::AttachmentTrack t;
        t.file_path = file;
        t.filename = std::move(role);
        t.outdex = outdex;
        return t;
    }

    // Runs the line as the worker would and returns the output's probe.
    ordered_json convert(const korvane::Video& v) const {
        // generate_all gives the text before and after the encoder's own options, so the test puts
        // a fast preset and a high CRF between them to keep the encode short.
        const auto parts =
            korvane::generate_all(v, {.ffmpeg = "ffmpeg", .ffmpeg_version = "n5.1"}, {.encoder = "libx264"});
        const std::string line = parts.beginning + " -preset:v ultrafast -crf:v 35 " + parts.ending;
        // The line is split into arguments and run from the temp directory. A title that did get
        // executed would create pwned there, which is where the check below looks.
        const auto r = kvtest::run(korvane::split_command(line), media_->dir.path());
        EXPECT_EQ(r.exit_code, 0) << line << "\n" << r.err;
        EXPECT_FALSE(fs::exists(media_->dir / "pwned"));
        // The optional path can be dereferenced because video() always sets it.
        return probe(*v.video_settings.output_path);
    }

    static Media* media_;
    mutable ordered_json source_probe_;
};

Media* AssemblyRun::media_ = nullptr;

// A stream without tags and a tag that is absent both give an empty string, so a comparison with a
// real value fails cleanly instead of throwing.
std::string tag(const ordered_json& stream, const char* name) {
    const auto tags = stream.find("tags");
    if (tags == stream.end()) return {};
    const auto value = tags->find(name);
    return value == tags->end() ? std::string{} : value->get<std::string>();
}

// Stream kinds; the Matroska reader shows an attached picture as a video
// stream with the attached_pic disposition, named "cover" here.
std::vector<std::string> kinds(const ordered_json& probed) {
    std::vector<std::string> out;
    for (const auto& s : probed["streams"])
        out.push_back(s["disposition"].value("attached_pic", 0) == 1 ? "cover" : s["codec_type"].get<std::string>());
    return out;
}

}  // namespace

// One track is re-encoded from 5.1 to stereo and one is copied, with the same difficult title on
// the container and on the first track. Titles, languages and default flags must land on the right
// stream in both modes.
TEST_F(AssemblyRun, AudioConversionWithADownmixAndHostileTitles) {
    korvane::Video v = video("downmix.mkv");
    v.video_settings.video_title = hostile_title;
    auto surround = audio(1, 1);
    surround.title = hostile_title;
    surround.language = "eng";
    surround.conversion_codec = "aac";
    surround.conversion_bitrate = "96";
    surround.downmix = "stereo";
    surround.dispositions = {{"default", true}};
    auto copied = audio(2, 2);
    copied.title = "Plain";
    copied.language = "ger";
    copied.dispositions = {{"default", false}};
    v.audio_tracks = std::vector{surround, copied};

    const auto out = convert(v);
    // Fatal on purpose: with fewer streams, the subscripts below would read past the end of a
    // constant array.
    ASSERT_EQ(kinds(out), (std::vector<std::string>{"video", "audio", "audio"}));
    EXPECT_EQ(out["format"]["tags"]["title"], hostile_title);
    const auto& a1 = out["streams"][1];
    EXPECT_EQ(a1["codec_name"], "aac");
    EXPECT_EQ(a1["channels"], 2);
    EXPECT_EQ(a1["channel_layout"], "stereo");
    EXPECT_EQ(tag(a1, "title"), hostile_title);
    EXPECT_EQ(tag(a1, "language"), "eng");
    EXPECT_EQ(a1["disposition"]["default"], 1);
    // The audio data is copied, yet title and language come from the track record, and the false
    // default flag is read back as 0.
    const auto& a2 = out["streams"][2];
    EXPECT_EQ(a2["channels"], 2);
    EXPECT_EQ(tag(a2, "title"), "Plain");
    EXPECT_EQ(tag(a2, "language"), "ger");
    EXPECT_EQ(a2["disposition"]["default"], 0);
}

// A burned-in subtitle is drawn into the picture and takes no output stream, so whatever follows
// moves down by one. The kept subtitle asks for 3 and is read back at 2, and the cover asks for 4
// and is found at 3.
TEST_F(AssemblyRun, SubtitleCopyBesideABurnedInTextSubtitleAndACover) {
    korvane::Video v = video("burned.mkv");
    v.audio_tracks = std::vector{audio(2, 1)};
    auto burned = subtitle(3, 2, "eng");
    burned.burn_in = true;
    auto kept = subtitle(4, 3, "fre");
    kept.dispositions = {{"default", false}, {"forced", true}};
    v.subtitle_tracks = std::vector{burned, kept};
    // Numbered by the panels as if the burned-in track took a stream.
    v.attachment_tracks = std::vector{cover(media_->cover_png, "cover", 4)};

    const auto out = convert(v);
    ASSERT_EQ(kinds(out), (std::vector<std::string>{"video", "audio", "subtitle", "cover"}));
    const auto& s = out["streams"][2];
    EXPECT_EQ(s["codec_name"], "subrip");
    EXPECT_EQ(tag(s, "language"), "fre");
    EXPECT_EQ(s["disposition"]["forced"], 1);
    EXPECT_EQ(s["disposition"]["default"], 0);
    const auto& c = out["streams"][3];
    // These tags are written by stream number, so finding them on the cover shows that its number
    // was shifted together with the stream.
    EXPECT_EQ(tag(c, "mimetype"), "image/png");
    EXPECT_EQ(tag(c, "filename"), "cover.png");
}

// Nothing is burned in here, so the requested numbers 1 to 5 are also the real ones. The two
// covers differ in image type, which shows that each gets its own MIME type and extension.
TEST_F(AssemblyRun, CoversAfterTheCopiedTracks) {
    korvane::Video v = video("covers.mkv");
    v.audio_tracks = std::vector{audio(1, 1), audio(2, 2)};
    v.subtitle_tracks = std::vector{subtitle(3, 3, "eng")};
    v.attachment_tracks = std::vector{cover(media_->cover_png, "cover", 4), cover(media_->cover_jpg, "small_cover", 5)};

    const auto out = convert(v);
    ASSERT_EQ(kinds(out), (std::vector<std::string>{"video", "audio", "audio", "subtitle", "cover", "cover"}));
    EXPECT_EQ(tag(out["streams"][3], "language"), "eng");
    EXPECT_EQ(out["streams"][3]["disposition"]["default"], 0);  // infer_no_subs: no default subtitle
    EXPECT_EQ(tag(out["streams"][4], "filename"), "cover.png");
    EXPECT_EQ(tag(out["streams"][4], "mimetype"), "image/png");
    EXPECT_EQ(tag(out["streams"][5], "filename"), "small_cover.jpg");
    EXPECT_EQ(tag(out["streams"][5], "mimetype"), "image/jpeg");
}

TEST_F(AssemblyRun, CropScaleAndRotation) {
    korvane::Video v = video("turned.mkv");
    auto& s = v.video_settings;
    // The crop's sides and size agree: 320 - 10 - 10 = 300 and 240 - 20 - 20 = 200.
    s.crop = korvane::Crop{.top = 20, .right = 10, .bottom = 20, .left = 10, .width = 300, .height = 200};
    s.resolution_method = "width";
    s.resolution_custom = "160";
    s.rotate = 1;

    const auto out = convert(v);
    // The record lists no audio or subtitle tracks, so none of the source's may slip into the
    // output.
    ASSERT_EQ(kinds(out), (std::vector<std::string>{"video"}));
    // 300x200 scaled to a width of 160 (height a multiple of 8), then turned a quarter.
    EXPECT_EQ(out["streams"][0]["width"], 104);
    // 160 * 200 / 300 is about 106.7, which becomes 104, or 13 * 8. The quarter turn then swaps
    // 160x104 into 104x160.
    EXPECT_EQ(out["streams"][0]["height"], 160);
}
