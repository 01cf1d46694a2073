// Each x265 control, changed from its default as a user would, reaches the
// command lines the plug-in builds from the panel's record; then FFmpeg runs
// those lines on generated clips.

#include "korvane/encoders/hevc_x265/settings_panel.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <functional>
#include <map>

#include "korvane/encoders/common/panel_scene.h"
#include "korvane/encoders/common/side_by_side.h"
#include "korvane/encoders/common/token_helpers.h"
#include "korvane/encoders/hevc_x265/command_builder.h"
#include "korvane/models/ffmpeg_settings.h"
#include "korvane/base/command_line.h"
#include "support/encoder_clips.h"

using korvane::encoders::hevc_x265::HEVC;
using kvtest::Tokens;
namespace fs = std::filesystem;

namespace {

using Change = std::function<void(HEVC&)>;

// The argument after the first `option`, or empty.
std::string after_option(const Tokens& line, const std::string& option) {
    // The bound i + 1 < size keeps the read of the next argument in range, also for an empty line.
    // An option that stands last has no value and gives an empty string, just as an absent one
    // does.
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        if (line[i] == option) return line[i + 1];
    return {};
}

// The returned change holds the two pointers, not copies of the text, so the names must outlive
// it. The callers pass string literals.
Change pick(const char* combo, const char* item) {
    return [=](HEVC& p) { p.combo_widget(combo)->setCurrentText(item); };
}
Change tick(const char* box, bool on = true) {
    return [=](HEVC& p) { p.check_widget(box)->setChecked(on); };
}
// The text is taken by value and copied into the change, so a caller can pass a temporary string
// or a path built at run time.
Change type(const char* field, std::string typed) {
    return [=](HEVC& p) { p.line_widget(field)->setText(QString::fromStdString(typed)); };
}
Change custom(std::string typed) {
    return [=](HEVC& p) { p.ffmpeg_extras_widget->setText(QString::fromStdString(typed)); };
}
// The list is copied into the result and run in the given order, so the result can itself be an
// entry of another list, as by_bitrate is below. Order matters where one control sets up the next.
Change all(std::vector<Change> changes) {
    return [=](HEVC& p) {
        for (const auto& c : changes) c(p);
    };
}
// Switches to bitrate mode first, then picks "Custom", then types the number, as a user would. The
// typed text has no unit: "750" is expected as "750k" on the line.
Change by_bitrate(const char* typed) {
    return all({[](HEVC& p) { p.bitrate_radio->click(); }, pick("bitrate", "Custom"), type("custom_bitrate", typed)});
}

// The value of `key` in the line's "-x265-params" list ("" when absent, "<none>" without the list).
std::string x265_param(const Tokens& line, const std::string& key) {
    // Without the option this is an empty string. The loop then looks at one empty entry, matches
    // nothing and gives "", the same answer as for a list that lacks the key.
    const std::string list = after_option(line, "-x265-params");
    std::size_t start = 0;
    // Walks the entries between colons. For "aq-mode=3:bframes=4" and the key "bframes", the first
    // colon is at 9, so the entry "aq-mode=3" is passed over, start becomes 10 and "bframes=4"
    // gives "4". The comparison is <= because start equals the size after a trailing colon, where
    // substr is still valid and gives an empty entry.
    while (start <= list.size()) {
        const auto colon = list.find(':', start);
        const std::string entry = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // rfind from position 0 tests the prefix alone. The "=" belongs to the test, so a key does
        // not match a longer one that starts with the same letters.
        if (entry.rfind(key + "=", 0) == 0) return entry.substr(key.size() + 1);
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return "";
}

// Turns one change of the panel into command lines with lines(), and runs such lists with
// run_all(). The clips are made once for the suite and shared by its tests, while the work folder
// and the probe results belong to one test.
class X265Lines : public kvtest::PanelScene {
protected:
    // release() hands the clips to a plain static pointer, so TearDownTestSuite has to delete
    // them.
    static void SetUpTestSuite() { clips_ = kvtest::make_encoder_clips().release(); }
    static void TearDownTestSuite() {
        delete clips_;
        clips_ = nullptr;
    }
    // The base set-up comes first and these values are put on top of it. The metadata file is an
    // empty JSON object, there so that the HDR10+ path typed by the tests names an existing file.
    void SetUp() override {
        PanelScene::SetUp();
        config().ffmpeg = "ffmpeg";
        app.korvane.ffmpeg_version = "n6.1";
        kvtest::write_file(work / "metadata.json", "{}");
    }

    // The panel built from the selected profile, changed, its record gathered
    // onto the loaded clip, and the plug-in's command lines.
    // `unmastered`: the source is tagged BT.2020 but carries no mastering data,
    // so the HDR10 choices are the user's.
    // `to`: the output, else "out put.mkv" in the work folder.
    std::vector<korvane::Command> lines(const fs::path& clip, const Change& change, bool unmastered = false,
                                        const fs::path& to = {}) {
        // Indexing the map adds an empty Video for a clip not seen before, and its empty source
        // marks it as not yet probed. A clip is therefore probed once per test, however many cases
        // use it.
        auto& probed = probed_[clip];
        if (probed.source.empty()) probed = kvtest::probed_clip(clip, work.path(), work / "out put.mkv");
        // The call works on its own Video object, so an output path set below does not stay in the
        // cached one.
        auto video = std::make_shared<korvane::Video>(probed);
        if (!to.empty()) video->video_settings.output_path = to;
        if (unmastered) {
            video->streams->json()["video"][0]["color_space"] = "bt2020nc";
            video->hdr10_streams.clear();
        }
        // The video has to be current before the panel is built and told of a new source, because
        // the panel sets its HDR controls from it. The change comes after that, or new_source
        // could overwrite what the user chose.
        app.korvane.current_video = video;
        main->input_video = clip;
        auto* panel = new HEVC(container.get(), *main, app);
        panel->new_source();
        change(*panel);
        // The builder receives the app's state and not the panel, so the choices must be stored by
        // this call before build() can see them.
        panel->update_video_encoder_settings();
        auto commands = korvane::encoders::hevc_x265::build(app.korvane);
        panel->close();
        // Gone once read: panels left beside the next one slow it down.
        delete panel;
        // This text lives outside the panel and survives its deletion. Clearing it keeps the
        // custom options of one case out of the next.
        korvane::ffmpeg_extra_command().clear();
        return commands;
    }

    // Each list of commands run in order, the lists side by side, and each
    // list's output (the one its lines name) checked.
    void run_all(const std::vector<std::pair<std::vector<korvane::Command>, fs::path>>& lists) {
        // What one job leaves behind: a result for each command it ran, and the probe of the
        // output, which stays null if a command failed.
        struct Ran {
            std::vector<kvtest::RunResult> results;
            korvane::ordered_json probed;
        };
        // Sized before the jobs are made, so the references they capture stay valid and each job
        // writes to a slot of its own without a lock.
        std::vector<Ran> ran(lists.size());
        std::vector<std::function<void()>> jobs;
        for (std::size_t i = 0; i < lists.size(); ++i)
            jobs.push_back([&list = lists[i], &out = ran[i], this] {
                // The order inside a list matters because a second bitrate pass needs the
                // statistics of the first. A failure ends the list, as later commands would build
                // on output that is not there.
                for (const auto& command : list.first) {
                    out.results.push_back(kvtest::run(korvane::split_command(command.command), work.path()));
                    if (out.results.back().exit_code != 0) return;
                }
                out.probed = kvtest::probe_file(list.second);
            });
        kvtest::side_by_side(jobs);
        // The checks wait until side_by_side has returned, so the assertions run on the test's own
        // thread and can stop the whole method.
        for (std::size_t i = 0; i < lists.size(); ++i) {
            SCOPED_TRACE(lists[i].second.filename().string());
            const auto& commands = lists[i].first;
            // Counts the results and not the commands, since a list that stopped early has fewer
            // of them. The failing command is the last one recorded.
            for (std::size_t j = 0; j < ran[i].results.size(); ++j) {
                const auto& r = ran[i].results[j];
                ASSERT_EQ(r.exit_code, 0) << commands[j].name << ": " << commands[j].command << "\n" << r.err;
            }
            ASSERT_TRUE(ran[i].probed.is_object());
            EXPECT_EQ(ran[i].probed["streams"][0].value("codec_name", ""), "hevc");
        }
    }

    kvtest::TempDir work{"kv_x265_panel"};
    std::map<fs::path, korvane::Video> probed_;
    static kvtest::EncoderClips* clips_;
};

kvtest::EncoderClips* X265Lines::clips_ = nullptr;

}  // namespace

TEST_F(X265Lines, EveryControlReachesTheCommandLine) {
    const std::string metadata = (work / "metadata.json").string();
    // One control, the change made to it, and a test of the final command line that must fail
    // before the change and pass after it.
    struct Case {
        const char* control;
        Change change;
        std::function<bool(const Tokens&)> seen;
        bool unmastered = false;
    };
    // The strings are captured by value, because the returned predicate is called long after this
    // lambda has ended.
    auto option = [](std::string name, std::string value) {
        return [=](const Tokens& l) { return after_option(l, name) == value; };
    };
    auto param = [](std::string key, std::string value) {
        return [=](const Tokens& l) { return x265_param(l, key) == value; };
    };
    // The three HDR10 rows ask for a source without mastering data. With it the panel ticks those
    // boxes by itself, and the untouched panel's line would already pass the test. Intra smoothing
    // is ticked by default, so its row unticks it and looks for the negative parameter.
    const Case cases[] = {
        {"preset", pick("preset", "slow"), option("-preset:v", "slow")},
        {"tune", pick("tune", "grain"), option("-tune:v", "grain")},
        {"profile", pick("profile", "main10"), option("-profile:v", "main10")},
        {"bit depth", pick("pix_fmt", "12-bit: yuv420p12le"), option("-pix_fmt", "yuv420p12le")},
        {"adaptive quantization", pick("aq_mode", "enabled + av + dark bias"), param("aq-mode", "3")},
        {"frame threads", pick("frame_threads", "2"), param("frame-threads", "2")},
        {"muxing queue", pick("max_mux", "2048"), option("-max_muxing_queue_size", "2048")},
        {"HDR10 signaling", tick("hdr10"), param("hdr10", "1"), true},
        {"HDR10 optimizations", tick("hdr10_opt"), param("hdr10_opt", "1"), true},
        {"repeat headers", tick("repeat_headers"), param("repeat-headers", "1"), true},
        {"B frames", pick("bframes", "6"), param("bframes", "6")},
        {"intra refresh", tick("intra_refresh"), param("intra-refresh", "1")},
        {"intra smoothing", tick("intra_smoothing", false), param("no-strong-intra-smoothing", "1")},
        {"lossless", tick("lossless"), param("lossless", "1")},
        {"B adapt", pick("b_adapt", "fast"), param("b-adapt", "1")},
        {"x265 params", type("x265_params", "rc-lookahead=10:ref=2"),
         [](const Tokens& l) { return x265_param(l, "rc-lookahead") == "10" && x265_param(l, "ref") == "2"; }},
        {"HDR10+ file", type("hdr10plus_metadata", metadata), param("dhdr10-info", "'" + metadata + "'")},
        {"HDR10+ optimizations", all({type("hdr10plus_metadata", metadata), tick("dhdr10_opt")}),
         param("dhdr10_opt", "1")},
        {"custom options", custom("-g 24"), [](const Tokens& l) { return kvtest::has_run(l, {"-g", "24"}); }},
        {"listed CRF", pick("crf", "18"), option("-crf:v", "18")},
        {"custom CRF", all({pick("crf", "Custom"), type("custom_crf", "23.5")}), option("-crf:v", "23.5")},
        {"listed bitrate", all({[](HEVC& p) { p.bitrate_radio->click(); }, pick("bitrate", "6000k   (2560x1440p @ 30fps)")}),
         option("-b:v", "6000k")},
        {"custom bitrate", by_bitrate("750"), option("-b:v", "750k")},
    };
    for (const auto& c : cases) {
        const auto commands = lines(clips_->hdr10, c.change, c.unmastered);
        // Has to stop the test here, because back() on an empty list is undefined. With two
        // bitrate passes back() is the second one, which is the line the rows look at.
        ASSERT_FALSE(commands.empty()) << c.control;
        // The choice is what put it there: the untouched panel's line differs.
        EXPECT_FALSE(c.seen(kvtest::tokens(lines(clips_->hdr10, [](HEVC&) {}, c.unmastered).back().command)))
            << c.control;
        EXPECT_TRUE(c.seen(kvtest::tokens(commands.back().command))) << c.control << ": " << commands.back().command;
    }

    // The passes: two bitrate commands by default, one at "1"; "Both Passes" puts the custom options in both.
    EXPECT_EQ(lines(clips_->sdr, by_bitrate("500")).size(), 2u);
    EXPECT_EQ(lines(clips_->sdr, all({by_bitrate("500"), pick("bitrate_passes", "1")})).size(), 1u);
    const auto both = lines(clips_->sdr, all({by_bitrate("500"), custom("-g 24"), tick("extra_both_passes")}));
    ASSERT_EQ(both.size(), 2u);
    EXPECT_TRUE(kvtest::has_run(kvtest::tokens(both[0].command), {"-g", "24"}));
    // The counterpart without the box: the first pass must not carry the custom option.
    const auto once = lines(clips_->sdr, all({by_bitrate("500"), custom("-g 24")}));
    EXPECT_TRUE(kvtest::lacks(kvtest::tokens(once[0].command), "-g"));
}

TEST_F(X265Lines, FFmpegRunsTheLinesOfChangedPanels) {
    const std::string metadata = (work / "metadata.json").string();
    // The three lists run at the same time in one folder, so each needs an output name of its own.
    const fs::path crf = work / "crf.mkv", passes = work / "passes.mkv", lossless = work / "lossless.mkv";
    // Each output path is given twice, once to lines() so that the command writes there and once
    // beside the list so that run_all probes the same file. The command lists are all built before
    // the first of them runs.
    run_all({
        // A single CRF pass with every other control away from its default.
        {lines(clips_->hdr10,
               all({pick("preset", "veryfast"), pick("tune", "ssim"), pick("profile", "main10"),
                    pick("aq_mode", "enabled + av + edge"), pick("frame_threads", "2"), pick("max_mux", "4096"),
                    tick("hdr10_opt"), tick("repeat_headers"), pick("bframes", "3"), tick("intra_refresh"),
                    tick("intra_smoothing", false), pick("b_adapt", "fast"),
                    type("x265_params", "rc-lookahead=5:log-level=error"), type("hdr10plus_metadata", metadata),
                    tick("dhdr10_opt"), custom("-g 24"), pick("crf", "Custom"), type("custom_crf", "26.5")}),
               false, crf),
         crf},
        // Two bitrate passes at 8 bits, the custom options in both, then a lossless 12-bit one.
        {lines(clips_->sdr,
               all({pick("pix_fmt", "8-bit: yuv420p"), pick("preset", "ultrafast"), by_bitrate("300"), custom("-g 12"),
                    tick("extra_both_passes")}),
               false, passes),
         passes},
        {lines(clips_->sdr,
               all({pick("pix_fmt", "12-bit: yuv420p12le"), pick("preset", "ultrafast"), tick("lossless"),
                    pick("tune", "zerolatency")}),
               false, lossless),
         lossless},
    });
}
