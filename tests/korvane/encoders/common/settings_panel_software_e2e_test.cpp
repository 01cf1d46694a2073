// Each control of the software-encoder panels, changed from its default as a
// user would, reaches the command lines the plug-in builds from the panel's
// record; then FFmpeg runs lines of changed panels on a generated clip (VVC,
// whose encoder this FFmpeg may lack, at least takes every option).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "korvane/encoders/common/listed_panels.h"
#include "korvane/encoders/common/panel_scene.h"
#include "korvane/encoders/common/side_by_side.h"
#include "korvane/encoders/common/token_helpers.h"
#include "korvane/base/command_line.h"
#include "support/encoder_clips.h"
#include "support/media.h"

using korvane::SettingPanel;
using kvtest::Tokens;
namespace fs = std::filesystem;

namespace {

using Lines = std::vector<Tokens>;
using Change = std::function<void(SettingPanel&)>;
using Seen = std::function<bool(const Lines&)>;

// The match is exact and case-sensitive, so an item whose text was reworded is reported and not
// replaced by a similar one. The assertion leaves just this lambda: the failure is recorded, but
// later changes of the same panel still run. Choosing the item that is already current emits no
// change signal. The strings are captured by value because the returned change outlives this call,
// stored in the table below.
Change pick(std::string combo, std::string item) {
    return [=](SettingPanel& p) {
        QComboBox* box = p.combo_widget(combo);
        const int at = box->findText(QString::fromStdString(item), Qt::MatchExactly | Qt::MatchCaseSensitive);
        ASSERT_GE(at, 0) << combo << " has no " << item;
        box->setCurrentIndex(at);
    };
}
// setChecked() announces a toggle, and only if the state differs; it does not count as a click. A
// box that starts ticked needs on = false to change anything, as vp9's fast first pass does.
Change tick(std::string box, bool on = true) {
    return [=](SettingPanel& p) { p.check_widget(box)->setChecked(on); };
}
// setText() replaces the whole text and bypasses the field's validator, so the value given here
// has to be one that a user could have typed.
Change type(std::string field, std::string typed) {
    return [=](SettingPanel& p) { p.line_widget(field)->setText(QString::fromStdString(typed)); };
}
// This field feeds text shared by all panels, so the change outlasts the panel it is applied to;
// commands() empties the shared text after each build.
Change custom(std::string typed) {
    return [=](SettingPanel& p) { p.ffmpeg_extras_widget->setText(QString::fromStdString(typed)); };
}
// Applies the changes in list order to one panel. The order counts when one control prepares
// another, such as a rate radio before the list it brings into use. Each entry must hold a
// function, since calling an empty one throws.
Change all(std::vector<Change> changes) {
    return [=](SettingPanel& p) {
        for (const auto& c : changes) c(p);
    };
}
// The radio is clicked first because picking a bitrate item alone would leave the panel in quality
// mode, and the line would carry the quality option instead.
Change by_bitrate(const char* item) {
    return all({[](SettingPanel& p) { p.bitrate_radio->click(); }, pick("bitrate", item)});
}
// Takes three steps: bitrate mode, the "Custom" item, then the text. The typed value is read just
// while the list stands on "Custom". A plain number is enough: "750" appears on the line as 750k.
Change custom_bitrate(std::string typed) {
    return all({[](SettingPanel& p) { p.bitrate_radio->click(); }, pick("bitrate", "Custom"),
                type("custom_bitrate", typed)});
}
// The field's name is derived from the combo's: "crf" leads to "custom_crf", "qscale" to
// "custom_qscale". No radio is clicked, so where a panel has a rate group it must already be in
// quality mode.
Change custom_quality(const char* name, std::string typed) {
    return all({pick(name, "Custom"), type(std::string("custom_") + name, typed)});
}

// Some command has the arguments one after the other.
Seen run_of(Tokens part) {
    // The arguments must be neighbours within one command; an option at the end of one line and
    // its value at the start of the next do not count. Comparing whole tokens keeps "-qp 30" from
    // matching "-qp 300".
    return [=](const Lines& lines) {
        for (const auto& l : lines)
            if (kvtest::find_run(l, part) != std::string::npos) return true;
        return false;
    };
}
// No command has the argument.
Seen none_has(std::string token) {
    // True of an empty list too, so it means something just after the caller has made sure that
    // there are lines.
    return [=](const Lines& lines) {
        for (const auto& l : lines)
            if (std::find(l.begin(), l.end(), token) != l.end()) return false;
        return true;
    };
}
// Some argument holds the text.
Seen within(std::string piece) {
    // For values buried in a larger argument, such as GIF's filter text, where "fps=10" is one
    // piece of a chain. A longer number such as "fps=100" would match as well, so the piece has to
    // be distinctive.
    return [=](const Lines& lines) {
        for (const auto& l : lines)
            for (const auto& arg : l)
                if (arg.find(piece) != std::string::npos) return true;
        return false;
    };
}
// The ":"-joined list after `option` holds `entry`.
Seen listed(std::string option, std::string entry) {
    // Splits the value at its colons and compares whole entries: for "lp=2:enable-tf=0" the entry
    // "enable-tf=0" is found, while "lp=2" would not be found in "lp=20". An option that stands
    // last has no value and is passed over, which also keeps the i + 1 access in range.
    return [=](const Lines& lines) {
        for (const auto& l : lines)
            for (std::size_t i = 0; i + 1 < l.size(); ++i) {
                if (l[i] != option) continue;
                std::istringstream parts(l[i + 1]);
                for (std::string e; std::getline(parts, e, ':');)
                    if (e == entry) return true;
            }
        return false;
    };
}
// Tells a one-pass encode from a two-pass one by the number of commands.
Seen commands(std::size_t n) {
    return [=](const Lines& lines) { return lines.size() == n; };
}
// The first of two or more commands has the arguments.
Seen first_pass_has(Tokens part) {
    // Demanding more than one command matters: on a single-pass panel the first command is also
    // the last, and the custom options would be found there without the checkbox having done
    // anything.
    return [=](const Lines& lines) { return lines.size() > 1 && kvtest::find_run(lines[0], part) != std::string::npos; };
}

// One control's proof. The condition must be false for the panel with just the base applied and
// true once the change is added. The base is for controls that matter in a certain state: x264's
// "one pass" starts from custom_bitrate("300"), so both sides are bitrate encodes and the number
// of commands is all that differs.
struct LineCase {
    const char* control;
    Change change;
    Seen seen;
    Change base = {};  // applied to both the untouched and the changed panel
};

// Everything the two tests need for one encoder: cases are compared as text, runs are handed to
// FFmpeg. The key does double duty, as the profile key that finds the panel and as the name of the
// test instance, so it has to be unique and made of letters, digits and underscores.
struct PanelRuns {
    const char* key;        // the encoder's profile key
    const char* encoder;    // FFmpeg's name for it
    const char* extension;  // of the output
    const char* codec;      // of the output's first stream
    std::vector<LineCase> cases;
    std::vector<Change> runs;  // panels whose lines FFmpeg runs
    // The encoder's own options, which an FFmpeg without the encoder does not know.
    std::set<std::string> private_options = {};
};

// Asks FFmpeg once per process and keeps the answer. The six-character flag column starting with V
// picks out the video encoders. The legend line "V..... = Video" has the same shape and adds the
// name "=", which does no harm because no table entry asks for it.
const std::set<std::string>& ffmpeg_encoders() {
    static const std::set<std::string> names = [] {
        std::set<std::string> out;
        std::istringstream lines(kvtest::ffmpeg_answer({"-hide_banner", "-encoders"}));
        std::string flags, name;
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            if (words >> flags >> name && flags.size() == 6 && flags[0] == 'V') out.insert(name);
        }
        return out;
    }();
    return names;
}

// Serves both as the text typed into the custom field and, split at the space, as the two
// arguments expected on the line. -metadata is a general FFmpeg option, so the same text works
// whatever encoder is in use.
const char* const opts = "-metadata title=kv";

// Cases every panel with a rate group and a "Both Passes" checkbox shares, for its quality name and lists.
std::vector<LineCase> rate_cases(const char* qp_name, const char* listed_quality, const char* quality_value,
                                 const char* quality_option, const char* listed_bitrate, const char* bitrate_value) {
    // The listed values must differ from what the panel starts with, or the condition would
    // already hold before the change. The quality cases rely on the panel starting in quality
    // mode. "both passes" starts from a bitrate encode with the custom text already typed, so the
    // checkbox is the one difference, and what it adds is the text in the first command.
    return {
        {"listed quality", pick(qp_name, listed_quality), run_of({quality_option, quality_value})},
        {"custom quality", custom_quality(qp_name, "27.5"), run_of({quality_option, "27.5"})},
        {"listed bitrate", by_bitrate(listed_bitrate), run_of({"-b:v", bitrate_value})},
        {"custom bitrate", custom_bitrate("750"), run_of({"-b:v", "750k"})},
        {"custom options", custom(opts), run_of({"-metadata", "title=kv"})},
        {"both passes", tick("extra_both_passes"), first_pass_has({"-metadata", "title=kv"}),
         all({custom_bitrate("300"), custom(opts)})},
    };
}

// Takes its own list by value, so it can be extended and returned without touching the caller's;
// the encoder's own cases come before the shared rate cases.
std::vector<LineCase> plus(std::vector<LineCase> own, std::vector<LineCase> more) {
    own.insert(own.end(), more.begin(), more.end());
    return own;
}

// An entry for a new control needs an item other than its default, spelled exactly as the combo
// shows it, and the argument as it appears on the line: "30 - standard" is picked but "-qp 30" is
// expected. Some controls change an option's name, as when svt_av1's quantization mode turns the
// default quality into "-crf 24". The runs gather many controls into a few encodes with fast
// presets, and those that tick "Both Passes" have the custom text accepted by the first pass too.
const PanelRuns panel_runs[] = {
    {"x264", "libx264", ".mkv", "h264",
     plus({{"preset", pick("preset", "slow"), run_of({"-preset:v", "slow"})},
           {"muxing queue", pick("max_mux", "2048"), run_of({"-max_muxing_queue_size", "2048"})},
           {"tune", pick("tune", "film"), run_of({"-tune:v", "film"})},
           {"profile", pick("profile", "high"), run_of({"-profile:v", "high"})},
           {"bit depth", pick("pix_fmt", "10-bit 444: yuv444p10le"), run_of({"-pix_fmt", "yuv444p10le"})},
           {"one pass", pick("bitrate_passes", "1"), commands(1), custom_bitrate("300")}},
          rate_cases("crf", "18", "18", "-crf:v", "3000k  (1280x720p @ 60fps)", "3000k")),
     {all({pick("preset", "ultrafast"), pick("max_mux", "4096"), pick("tune", "fastdecode"), pick("profile", "high"),
           pick("pix_fmt", "8-bit: yuv420p"), custom_quality("crf", "26.5"), custom(opts)}),
      all({pick("preset", "ultrafast"), pick("pix_fmt", "10-bit: yuv420p10le"), pick("profile", "high10"),
           custom_bitrate("300"), custom(opts), tick("extra_both_passes")})}},

    {"svt_av1", "libsvtav1", ".mkv", "av1",
     plus({{"preset", pick("speed", "12"), run_of({"-preset", "12"})},
           {"bit depth", pick("pix_fmt", "8-bit: yuv420p"), run_of({"-pix_fmt", "yuv420p"})},
           {"tile rows", pick("tile_rows", "2"), listed("-svtav1-params", "tile-rows=2")},
           {"tile columns", pick("tile_columns", "3"), listed("-svtav1-params", "tile-columns=3")},
           {"scene detection", pick("sc_detection", "true"), listed("-svtav1-params", "scd=1")},
           {"muxing queue", pick("max_mux", "4096"), run_of({"-max_muxing_queue_size", "4096"})},
           {"quantization mode", pick("qp_mode", "crf"), run_of({"-crf", "24"})},
           {"single pass", tick("single_pass"), commands(1)},
           {"parameters", type("svtav1_params", "lp=2:enable-tf=0"), listed("-svtav1-params", "enable-tf=0")}},
          rate_cases("qp", "30 - standard", "30", "-qp", "3000k (1920x1080p @ 60fps)", "3000k")),
     {all({pick("speed", "12"), pick("pix_fmt", "8-bit: yuv420p"), pick("tile_rows", "1"), pick("tile_columns", "1"),
           pick("sc_detection", "true"), pick("max_mux", "4096"), pick("qp_mode", "crf"), tick("single_pass"),
           type("svtav1_params", "lp=1"), custom_quality("qp", "35"), custom(opts)}),
      // One logical processor, as in the first run: setting up for every core is most of an encode.
      all({pick("speed", "12"), type("svtav1_params", "lp=1"), custom_bitrate("200"), custom(opts),
           tick("extra_both_passes")})}},

    {"svt_av1_avif", "libsvtav1", ".avif", "av1",
     {{"preset", pick("speed", "12"), run_of({"-preset", "12"})},
      {"bit depth", pick("pix_fmt", "8-bit: yuv420p"), run_of({"-pix_fmt", "yuv420p"})},
      {"quantization mode", pick("qp_mode", "crf"), run_of({"-crf", "24"})},
      {"parameters", type("svtav1_params", "lp=2"), listed("-svtav1-params", "lp=2")},
      {"listed quality", pick("qp", "30 - standard"), run_of({"-qp", "30"})},
      {"custom quality", custom_quality("qp", "27.5"), run_of({"-qp", "27.5"})},
      {"listed bitrate", by_bitrate("3000k (1920x1080p @ 60fps)"), run_of({"-b:v", "3000k"})},
      {"custom bitrate", custom_bitrate("750"), run_of({"-b:v", "750k"})},
      {"custom options", custom(opts), run_of({"-metadata", "title=kv"})}},
     {all({pick("speed", "12"), pick("pix_fmt", "8-bit: yuv420p"), pick("qp_mode", "crf"), type("svtav1_params", "lp=1"),
           pick("qp", "30 - standard"), custom(opts)}),
      all({pick("speed", "12"), custom_bitrate("200")})}},

    {"aom_av1", "libaom-av1", ".mkv", "av1",
     plus({{"CPU used", pick("cpu_used", "8"), run_of({"-cpu-used", "8"})},
           {"row multithreading", pick("row_mt", "disabled"), none_has("-row-mt")},
           {"tile columns", pick("tile_columns", "2"), run_of({"-tile-columns", "2"})},
           {"tile rows", pick("tile_rows", "-1"), run_of({"-tile-rows", "-1"})},
           {"usage", pick("usage", "realtime"), run_of({"-usage", "realtime"})},
           {"muxing queue", pick("max_mux", "default"), none_has("-max_muxing_queue_size")},
           {"bit depth", pick("pix_fmt", "12-bit 444: yuv444p12le"), run_of({"-pix_fmt", "yuv444p12le"})}},
          rate_cases("crf", "30", "30", "-crf", "2000k (1920x1080p @ 50,60)", "2000k")),
     {all({pick("cpu_used", "8"), pick("row_mt", "default"), pick("tile_columns", "1"), pick("tile_rows", "1"),
           pick("usage", "realtime"), pick("max_mux", "2048"), pick("pix_fmt", "8-bit 444: yuv444p"), pick("crf", "34"),
           custom(opts)}),
      all({pick("cpu_used", "8"), custom_bitrate("200"), custom(opts), tick("extra_both_passes")})}},

    {"rav1e", "librav1e", ".mkv", "av1",
     plus({{"speed", pick("speed", "10"), run_of({"-speed", "10"})},
           {"tiles", pick("tiles", "2"), run_of({"-tiles", "2"})},
           {"tile rows", pick("tile_rows", "1"), run_of({"-tile-rows", "1"})},
           {"tile columns", pick("tile_columns", "2"), run_of({"-tile-columns", "2"})},
           {"bit depth", pick("pix_fmt", "8-bit: yuv420p"), run_of({"-pix_fmt", "yuv420p"})},
           {"muxing queue", pick("max_mux", "8192"), run_of({"-max_muxing_queue_size", "8192"})},
           {"single pass", tick("single_pass"), commands(1), custom_bitrate("300")}},
          rate_cases("qp", "30 - standard", "30", "-qp", "3000k (1920x1080p @ 60fps)", "3000k")),
     {all({pick("speed", "10"), pick("tiles", "1"), pick("tile_rows", "0"), pick("tile_columns", "0"),
           pick("pix_fmt", "8-bit: yuv420p"), pick("max_mux", "2048"), pick("qp", "50 - \"I'm just testing to see if this works\""),
           custom(opts)}),
      all({pick("speed", "10"), custom_bitrate("200"), tick("single_pass"), custom(opts)}),
      all({pick("speed", "10"), custom_bitrate("200"), custom(opts), tick("extra_both_passes")})}},

    {"vp9", "libvpx-vp9", ".mkv", "vp9",
     plus({{"speed", pick("speed", "5"), run_of({"-speed:v", "5"}), custom_bitrate("300")},
           {"quality", pick("quality", "best"), run_of({"-quality:v", "best"})},
           {"bit depth", pick("pix_fmt", "8-bit 420 Transparent: yuva420p"), run_of({"-pix_fmt", "yuva420p"})},
           {"muxing queue", pick("max_mux", "2048"), run_of({"-max_muxing_queue_size", "2048"})},
           {"profile", pick("profile", "0: 8-bit | 4:2:0"), run_of({"-profile:v", "0"})},
           {"tile columns", pick("tile_columns", "2"), run_of({"-tile-columns:v", "2"})},
           {"tile rows", pick("tile_rows", "1"), run_of({"-tile-rows:v", "1"})},
           {"single pass", tick("single_pass"), commands(1)},
           {"row multithreading", tick("row_mt"), run_of({"-row-mt", "1"})},
           {"fast first pass", tick("fast_first_pass", false), first_pass_has({"-speed:v", "0"}),
            custom_bitrate("300")}},
          rate_cases("crf", "24 (1440p)", "24", "-crf:v", "6000k (2560x1440p @ 24,25,30)", "6000k")),
     {all({pick("quality", "realtime"), pick("pix_fmt", "8-bit: yuv420p"), pick("profile", "0: 8-bit | 4:2:0"),
           pick("max_mux", "4096"), pick("tile_columns", "0"), pick("tile_rows", "0"), tick("single_pass"),
           tick("row_mt"), pick("crf", "37 (240p)"), custom("-cpu-used 8")}),
      all({pick("speed", "8"), pick("pix_fmt", "8-bit: yuv420p"), pick("profile", "0: 8-bit | 4:2:0"),
           tick("fast_first_pass", false), custom_bitrate("200"), custom("-cpu-used 8"), tick("extra_both_passes")})}},

    {"vvc", "libvvenc", ".mkv", "vvc",
     plus({{"preset", pick("preset", "faster"), run_of({"-preset:v", "faster"})},
           {"tier", pick("tier", "high"), run_of({"-tier:v", "high"})},
           {"level", pick("levelidc", "5.1"), run_of({"-level", "5.1"})},
           {"muxing queue", pick("max_mux", "2048"), run_of({"-max_muxing_queue_size", "2048"})},
           {"parameters", type("vvc_params", "IntraPeriod=24"), listed("-vvenc-params", "IntraPeriod=24")}},
          rate_cases("qp", "27", "27", "-qp:v", "4000k   (1920x1080p @ 60fps)", "4000k")),
     {all({pick("preset", "faster"), pick("tier", "high"), pick("levelidc", "5.1"), pick("max_mux", "2048"),
           type("vvc_params", "IntraPeriod=24"), custom_quality("qp", "30"), custom(opts)}),
      all({pick("preset", "faster"), custom_bitrate("200"), custom(opts), tick("extra_both_passes")})},
     {"vvenc-params"}},

    {"gif", "gif", ".gif", "gif",
     {{"dither", pick("dither", "bayer:bayer_scale=2"), within("paletteuse=dither=bayer:bayer_scale=2")},
      {"frame rate", pick("fps", "10"), within("fps=10")},
      {"colours", pick("max_colors", "64"), within("max_colors=64")},
      {"statistics", pick("stats_mode", "single"), within("stats_mode=single")},
      {"custom options", custom(opts), run_of({"-metadata", "title=kv"})},
      {"both passes", tick("extra_both_passes"), first_pass_has({"-metadata", "title=kv"}), custom(opts)}},
     {all({pick("dither", "bayer:bayer_scale=2"), pick("fps", "6"), pick("max_colors", "32"), pick("stats_mode", "diff"),
           custom(opts), tick("extra_both_passes")})}},

    {"webp", "libwebp", ".webp", "webp",
     {{"lossless", pick("lossless", "yes"), run_of({"-lossless", "1"})},
      {"compression", pick("compression", "5"), run_of({"-compression_level", "5"})},
      {"preset", pick("preset", "photo"), run_of({"-preset", "photo"})},
      {"listed quality", pick("qscale", "50"), run_of({"-qscale", "50"})},
      {"custom quality", custom_quality("qscale", "72.5"), run_of({"-qscale", "72.5"})},
      {"custom options", custom(opts), run_of({"-metadata", "title=kv"})}},
     {all({pick("compression", "1"), pick("preset", "drawing"), custom_quality("qscale", "60.5"), custom(opts)}),
      all({pick("lossless", "yes"), pick("compression", "0")})}},

    {"copy_settings", "copy", ".mkv", "h264",
     {{"custom options", custom(opts), run_of({"-metadata", "title=kv"})}},
     {custom(opts)}},
};

// Each table entry gets this fixture in both tests. The helpers take a change all the way from a
// new panel to command lines, so the tests deal in nothing but changes and lines.
class SoftwarePanelLines : public kvtest::PanelScene, public ::testing::WithParamInterface<PanelRuns> {
protected:
    // The clips are made once for the suite and shared by all encoders. release() hands ownership
    // to the static pointer, which TearDownTestSuite() deletes; tests read the clips but must not
    // alter them.
    static void SetUpTestSuite() { clips_ = kvtest::make_encoder_clips().release(); }
    static void TearDownTestSuite() {
        delete clips_;
        clips_ = nullptr;
    }
    // The base set-up runs first, since it provides what is adjusted here. The version is a fixed
    // text rather than the installed FFmpeg's answer, so a plug-in that consults it sees the same
    // on every machine. The default profile makes an "untouched" panel mean the encoder's
    // defaults.
    void SetUp() override {
        PanelScene::SetUp();
        config().ffmpeg = "ffmpeg";
        app.korvane.ffmpeg_version = "n6.1";
        profile() = korvane::Profile{};
    }

    // The file name contains a space, so a line that failed to quote its output path would split
    // it into two arguments. A suffix of " 0" gives "out put 0.mkv", which keeps runs apart.
    fs::path output(const std::string& suffix = {}) const {
        return work / ("out put" + suffix + GetParam().extension);
    }

    // The panel built from the profile, changed, its record gathered onto the
    // loaded clip (written to `to`, else to output()), and the plug-in's command lines.
    std::vector<korvane::Command> commands(const Change& change, const fs::path& to = {}) {
        // Probing happens at the first call in a test and the result is kept. Each call then
        // copies it into a new Video, so a record or output path set for one panel does not carry
        // over to the next.
        if (probed_.source.empty()) probed_ = kvtest::probed_clip(clips_->sdr, work.path(), output());
        app.korvane.current_video = std::make_shared<korvane::Video>(probed_);
        if (!to.empty()) app.korvane.current_video->video_settings.output_path = to;
        main->input_video = clips_->sdr;
        const kvtest::ListedPanel listed = kvtest::listed_panel(GetParam().key);
        auto* panel = dynamic_cast<SettingPanel*>(listed.panel->make(container.get(), *main, app));
        // Comes before the change, so the panel takes in the loaded clip first and the choices are
        // made on top of that, as they would be by a user.
        panel->new_source();
        change(*panel);
        // Needed before the build: the plug-in is given the app, not the panel, and finds the
        // settings in the current video's record. Without this step the changed controls would not
        // reach the line.
        panel->update_video_encoder_settings();
        auto built = listed.type->plugin()->build(app.korvane);
        panel->close();
        // Gone once read: panels left beside the next one slow it down.
        delete panel;
        // The custom text is shared between panels and a new one starts with it. Left in place,
        // one case's "-metadata title=kv" would turn up in the next untouched panel, whose
        // condition would then hold before any change.
        korvane::ffmpeg_extra_command().clear();
        return built;
    }
    // Splits each command into arguments, so that the conditions compare tokens and quoting plays
    // no part. The output is the default one, because nothing is run from here.
    Lines lines(const Change& change) {
        Lines out;
        for (const auto& c : commands(change)) out.push_back(kvtest::tokens(c.command));
        return out;
    }

    kvtest::TempDir work{"kv_software_panels"};
    // Its source is empty until commands() fills it, and that emptiness is the sign that the clip
    // still has to be probed.
    korvane::Video probed_;
    // Static because the suite-wide set-up has no fixture object to write to; null before it and
    // again after the tear-down.
    static kvtest::EncoderClips* clips_;
};

kvtest::EncoderClips* SoftwarePanelLines::clips_ = nullptr;

// Puts each command on a line of its own for the failure messages.
std::string shown(const Lines& lines) {
    std::string out;
    for (const auto& l : lines) out += kvtest::show(l) + "\n";
    return out;
}

// GoogleTest finds this by the argument's namespace and shows the key when it prints a parameter;
// without it the message would be a dump of the structure's bytes.
void PrintTo(const PanelRuns& p, std::ostream* out) { *out << p.key; }

}  // namespace

// Two panels are built per case, both with the base applied, so the lines can differ by nothing
// but the change under test.
TEST_P(SoftwarePanelLines, EveryControlReachesTheCommandLine) {
    const Change untouched = [](SettingPanel&) {};
    for (const auto& c : GetParam().cases) {
        SCOPED_TRACE(c.control);
        // An empty std::function tests as false, and calling it would throw, so a case without a
        // base gets a change that does nothing.
        const Change base = c.base ? c.base : untouched;
        const Lines before = lines(base);
        // An empty list would make a run_of() condition false and pass the check below without
        // having shown anything; the same holds the other way round for none_has() on the changed
        // lines.
        ASSERT_FALSE(before.empty());
        // The choice is what put it there: the untouched panel's lines differ.
        EXPECT_FALSE(c.seen(before)) << shown(before);
        // The base goes first so that the change has the last word on any control that both of
        // them set.
        const Lines after = lines(all({base, c.change}));
        ASSERT_FALSE(after.empty());
        EXPECT_TRUE(c.seen(after)) << shown(after);
    }
}

TEST_P(SoftwarePanelLines, FFmpegRunsTheLinesOfChangedPanels) {
    // Stream copying is not an encoder and is missing from FFmpeg's list, so "copy" counts as
    // present. This flag decides whether the lines must succeed or must fail for want of the
    // encoder alone.
    const bool present = ffmpeg_encoders().contains(GetParam().encoder) || std::string(GetParam().encoder) == "copy";
    // Each changed panel's lines, all built first, each panel's then run in
    // order into an output of its own, the panels side by side.
    struct Line {
        // The original text is kept for messages, since the arguments may lose options on the way;
        // result belongs to the last attempt.
        std::string command;
        kvtest::RunResult result;
        // Without the encoder: the options FFmpeg did not know, taken out one
        // by one; the last is the one that stopped that (not the encoder's own,
        // or not on the line).
        std::vector<std::string> unknown;
        bool stopped = false;
    };
    // All that one changed panel produces. Each job fills in its own Run and touches no other, so
    // the jobs need no lock; the checks read them after all jobs are done.
    struct Run {
        fs::path output;
        std::vector<korvane::Command> built;
        std::vector<Line> lines;
        korvane::ordered_json probed;
    };
    // Sized once and not grown afterwards, because the jobs hold references to its elements.
    std::vector<Run> runs(GetParam().runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // Separate outputs keep jobs that run at the same time from writing one file; the same
        // path goes into the panel's video so that its lines name it.
        runs[i].output = output(" " + std::to_string(i));
        // Panels are built one after another on the test's own thread: Qt widgets belong to the
        // GUI thread, and the custom text is shared. What runs side by side is just the FFmpeg
        // processes and their probing.
        runs[i].built = commands(GetParam().runs[i], runs[i].output);
    }
    std::vector<std::function<void()>> jobs;
    for (auto& run : runs)
        jobs.push_back([&run, present, this] {
            // A panel's commands run in sequence because a second pass reads the statistics
            // written by the first.
            for (const auto& command : run.built) {
                auto argv = korvane::split_command(command.command);
                // Splitting the command here also puts its quoting to use: the output path with
                // its space has to come back as one argument.
                Line line{command.command, kvtest::run(argv, work.path()), {}, false};
                // FFmpeg reads every option before it looks for the encoder;
                // only the absent encoder's own options are strangers to it.
                for (int tries = 0; !present && tries < 8; ++tries) {
                    // FFmpeg names one unknown option per attempt, so each turn reads one name,
                    // takes it out and tries again, at most eight times. For "Unrecognized option
                    // 'vvenc-params'" the text between the quotes gives vvenc-params, without its
                    // dash. No such message means the options were all accepted, and the loop
                    // ends.
                    const std::string marker = "Unrecognized option '";
                    const auto at = line.result.err.find(marker);
                    if (at == std::string::npos) break;
                    const auto from = at + marker.size();
                    const std::string name = line.result.err.substr(from, line.result.err.find('\'', from) - from);
                    // Noted before it is judged, so that the checks can name the very option that
                    // ended the loop, and unknown is not empty whenever stopped is set.
                    line.unknown.push_back(name);
                    const auto option = std::find(argv.begin(), argv.end(), "-" + name);
                    // Going on is allowed just for an option the table lists as the encoder's own
                    // and that stands on the line under that exact spelling. Removing anything
                    // else would hide a mistyped general option behind the missing encoder.
                    if (!GetParam().private_options.contains(name) || option == argv.end()) {
                        line.stopped = true;
                        break;
                    }
                    // The option goes together with its value, since a value left alone would be
                    // taken for another output name. This holds for options that take a value, so
                    // one without must not be put into private_options.
                    argv.erase(option, option + 2);
                    line.result = kvtest::run(argv, work.path());
                }
                run.lines.push_back(std::move(line));
                // A failed pass ends this panel's job, as the next would lack its statistics. The
                // failing line is already stored and is reported below. Without the encoder every
                // line is expected to fail, so all of them are tried.
                if (present && run.lines.back().result.exit_code != 0) return;
            }
            // Reached after every command has succeeded; otherwise probed stays null, which the
            // object check below would reject.
            if (present) run.probed = kvtest::probe_file(run.output);
        });
    // Has to return after the last job has ended, because the loop below reads what the jobs wrote
    // without further waiting.
    kvtest::side_by_side(jobs);

    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        const Run& run = runs[i];
        ASSERT_FALSE(run.built.empty());
        for (std::size_t j = 0; j < run.lines.size(); ++j) {
            const Line& line = run.lines[j];
            const auto& r = line.result;
            // With the encoder absent a failure is expected, so the exit code is not asked for;
            // what counts is how far FFmpeg got. For vvc, -vvenc-params may be unknown, but any
            // other stranger is a mistake in the line.
            if (!present) {
                for (const auto& name : line.unknown)
                    ASSERT_TRUE(GetParam().private_options.contains(name)) << name << "\n" << line.command;
                // Names outside private_options were caught just above, so a stop at this point
                // means that the option was not found on the line as spelled.
                ASSERT_FALSE(line.stopped) << line.unknown.back() << " is not on the line\n" << line.command;
                // The last attempt must have got past the reading of options and then have named
                // the missing encoder as its trouble, which shows that the remaining options were
                // accepted.
                EXPECT_EQ(r.err.find("Error splitting the argument list"), std::string::npos) << line.command << "\n"
                                                                                              << r.err;
                EXPECT_NE(r.err.find(std::string("Unknown encoder '") + GetParam().encoder + "'"), std::string::npos)
                    << r.err;
                continue;
            }
            // Lines were stored one per command in the same order, so index j names the command
            // that the line came from.
            ASSERT_EQ(r.exit_code, 0) << run.built[j].name << ": " << line.command << "\n" << r.err;
        }
        if (!present) continue;
        ASSERT_TRUE(run.probed.is_object()) << run.output;
        // Exit code 0 alone would not show which encoder was at work; the codec of the first
        // stream does. value() gives an empty text when the name is missing, so that case fails as
        // a mismatch and does not throw.
        EXPECT_EQ(run.probed["streams"][0].value("codec_name", ""), GetParam().codec);
    }
}

// The key becomes part of each test's name, so a single encoder can be selected with a filter on
// it.
INSTANTIATE_TEST_SUITE_P(Panels, SoftwarePanelLines, ::testing::ValuesIn(panel_runs),
                         [](const auto& info) { return std::string(info.param.key); });
