// Each hardware panel's controls, changed one at a time as a user would,
// reach the command lines its plug-in builds from the panel's record. The
// NVEncC, QSVEncC and VCEEncC lines run through the stand-in tools, which echo
// their arguments; the FFmpeg NVENC and VA-API lines go through FFmpeg's own
// option tables and its option parsing (this machine has no such device);
// the VideoToolbox lines, which this FFmpeg cannot take, are read token by token.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <functional>
#include <map>
#include <sstream>

#include "korvane/encoders/common/ffmpeg_options.h"
#include "korvane/encoders/common/listed_panels.h"
#include "korvane/encoders/common/panel_scene.h"
#include "korvane/encoders/common/side_by_side.h"
#include "korvane/encoders/common/token_helpers.h"
#include "korvane/base/command_line.h"
#include "support/encoder_clips.h"

using korvane::SettingPanel;
using kvtest::Tokens;
namespace fs = std::filesystem;

namespace {

using Family = kvtest::ListedPanel;

// The standalone tools' fixtures echo their arguments; FFmpeg's encoders are
// checked by this FFmpeg where it has them.
bool runs_a_tool(const Family& f) { return f.type->tool != korvane::StandaloneTool::none; }

// The FFmpeg encoder a line names ("-c:v <encoder>"); empty when none.
std::string ffmpeg_encoder_of(const Tokens& argv) {
    for (std::size_t i = 0; i + 1 < argv.size(); ++i)
        if (argv[i] == "-c:v") return argv[i + 1];
    return {};
}

bool drives_videotoolbox(const korvane::SettingType& type) {
    return type.plugin()->requires_ == std::optional<std::string>("videotoolbox");
}

void limits(SettingPanel& p, const std::string& prefix, const std::string& other) {
    p.combo_widget(prefix + "i")->setCurrentText("20");
    p.combo_widget(prefix + other)->setCurrentText("22");
}

// Controls whose value the line carries only in a state the panel's other
// controls or the source set, with that state.
const std::map<std::string, std::function<void(SettingPanel&)>>& needs() {
    static const std::map<std::string, std::function<void(SettingPanel&)>> out = {
        // The pre-analysis options go out only with pre-analysis on.
        {"pa_", [](SettingPanel& p) { p.check_widget("pre_analysis")->setChecked(true); }},
        // The strength goes out with an adaptive quantization chosen.
        {"aq_strength", [](SettingPanel& p) { p.combo_widget("aq")->setCurrentText("spatial"); }},
        // The P and B limits go out only after an I limit, and only both together.
        {"init_q_p", [](SettingPanel& p) { limits(p, "init_q_", "b"); }},
        {"init_q_b", [](SettingPanel& p) { limits(p, "init_q_", "p"); }},
        {"min_q_p", [](SettingPanel& p) { limits(p, "min_q_", "b"); }},
        {"min_q_b", [](SettingPanel& p) { limits(p, "min_q_", "p"); }},
        {"max_q_p", [](SettingPanel& p) { limits(p, "max_q_", "b"); }},
        {"max_q_b", [](SettingPanel& p) { limits(p, "max_q_", "p"); }},
        // The QP mode names the constant quality.
        {"qp_mode", [](SettingPanel& p) { p.qp_radio->click(); }},
        // The custom text goes into the first pass too only with "Both Passes".
        {"extra_both_passes", [](SettingPanel& p) { p.ffmpeg_extras_widget->setText("-g 30"); }},
    };
    return out;
}

// Choices that differ on the line from the start for an 8-bit source read by libavformat.
const std::map<std::string, std::string>& choices() {
    static const std::map<std::string, std::string> out = {{"output_depth", "10"}, {"decoder", "Hardware"}};
    return out;
}

// One step off a control's start, as a user would choose.
void move(QWidget* control) {
    if (auto* box = qobject_cast<QComboBox*>(control)) {
        box->setCurrentIndex((std::max(box->currentIndex(), 0) + std::max(1, box->count() / 2)) % box->count());
    } else if (auto* tick = qobject_cast<QCheckBox*>(control)) {
        tick->setChecked(!tick->isChecked());
    } else if (auto* field = qobject_cast<QLineEdit*>(control)) {
        field->setText("17");
    }
}

// The lines without the random pass-log names, which differ between builds.
std::vector<Tokens> steady(const std::vector<korvane::Command>& commands) {
    std::vector<Tokens> out;
    for (const auto& c : commands) {
        Tokens line = korvane::split_command(c.command);
        for (std::size_t i = 0; i + 1 < line.size(); ++i)
            if (line[i] == "-passlogfile") line[i + 1] = "<log>";
        out.push_back(std::move(line));
    }
    return out;
}

Tokens lines_of(const std::string& text) {
    Tokens out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class HardwareLines : public kvtest::PanelScene, public ::testing::WithParamInterface<Family> {
protected:
    static void SetUpTestSuite() { clips_ = kvtest::make_encoder_clips().release(); }
    static void TearDownTestSuite() {
        delete clips_;
        clips_ = nullptr;
    }
    void SetUp() override {
        PanelScene::SetUp();
        config().ffmpeg = "ffmpeg";
        config().nvencc = kvtest::fixture_tool("NVEncC64");
        config().qsvencc = kvtest::fixture_tool("QSVEncC64");
        config().vceencc = kvtest::fixture_tool("VCEEncC64");
        const korvane::ordered_json devices{{"0", {{"name", "Card A"}, {"encoders", {"hevc", "h264", "av1"}}}},
                                            {"1", {{"name", "Card B"}, {"encoders", {"hevc", "h264", "av1"}}}}};
        config().nvencc_devices = korvane::Tessel(devices);
        config().vceencc_devices = korvane::Tessel(devices);
        app.korvane.ffmpeg_version = "n6.1";
        probed_ = kvtest::probed_clip(clips_->sdr, work.path(), work / "out put.mkv");
    }

    SettingPanel* build() {
        app.korvane.current_video = std::make_shared<korvane::Video>(probed_);
        main->input_video = clips_->sdr;
        return dynamic_cast<SettingPanel*>(GetParam().panel->make(container.get(), *main, app));
    }

    std::vector<korvane::Command> lines(SettingPanel& panel) {
        panel.update_video_encoder_settings();
        return GetParam().type->plugin()->build(app.korvane);
    }

    korvane::Video probed_;
    kvtest::TempDir work{"kv_hw_panels"};
    static kvtest::EncoderClips* clips_;
};

kvtest::EncoderClips* HardwareLines::clips_ = nullptr;

}  // namespace

TEST_P(HardwareLines, EveryChoiceReachesTheLine) {
    kvtest::ScopedEnv echo("KV_FIXTURE_MODE", "args");
    SettingPanel* names = build();
    ASSERT_TRUE(names);
    std::vector<std::string> controls;
    for (const auto& [widget, field] : names->opts) controls.push_back(widget);
    names->close();
    // Each panel goes once read: panels left beside the next one slow it down.
    delete names;

    // The lines of each changed control, run in order once every control's are built.
    struct Ran {
        std::string command;
        Tokens argv;
        kvtest::RunResult result;
    };
    std::vector<std::pair<std::string, std::vector<Ran>>> changed;
    for (const auto& name : controls) {
        SCOPED_TRACE(name);
        SettingPanel* panel = build();
        panel->new_source();
        // Bitrate lines carry the rate limits and the passes.
        panel->bitrate_radio->click();
        for (const auto& [prefix, set_up] : needs())
            if (name.starts_with(prefix)) set_up(*panel);
        const auto before = steady(lines(*panel));
        QWidget* control = panel->widget(name);
        const auto* box = qobject_cast<QComboBox*>(control);
        // A single choice, or "Both Passes" where the panel hides it (one pass only).
        if ((box && box->count() < 2) || (name == "extra_both_passes" && control->isHidden())) {
            panel->close();
            delete panel;
            continue;
        }
        if (auto it = choices().find(name); it != choices().end()) {
            panel->combo_widget(name)->setCurrentText(QString::fromStdString(it->second));
        } else {
            move(control);
        }
        const auto commands = lines(*panel);
        panel->close();
        delete panel;
        korvane::ffmpeg_extra_command().clear();
        ASSERT_FALSE(commands.empty());
        EXPECT_NE(steady(commands), before) << "the line does not follow " << name;

        std::vector<Ran> run;
        for (const auto& command : commands) {
            Tokens argv = korvane::split_command(command.command);
            if (!runs_a_tool(GetParam())) {
                // An encoder this FFmpeg lacks (VideoToolbox off macOS) is checked by its tokens only.
                const std::string encoder = ffmpeg_encoder_of(argv);
                ASSERT_FALSE(encoder.empty()) << command.command;
                if (!kvtest::ffmpeg_encoders().contains(encoder)) continue;
                EXPECT_EQ(kvtest::foreign_options(argv, encoder), Tokens{}) << command.command;
            }
            run.push_back({command.command, std::move(argv), {}});
        }
        changed.emplace_back(name, std::move(run));
    }

    std::vector<std::function<void()>> jobs;
    for (auto& [name, run] : changed)
        jobs.push_back([&run = run, this] {
            for (auto& line : run)
                line.result = runs_a_tool(GetParam()) ? kvtest::run(line.argv) : kvtest::run(line.argv, work.path());
        });
    kvtest::side_by_side(jobs);

    for (const auto& [name, run] : changed) {
        SCOPED_TRACE(name);
        for (const auto& [command, argv, r] : run) {
            if (runs_a_tool(GetParam())) {
                // The tool gets exactly the arguments meant.
                ASSERT_EQ(r.exit_code, 0) << r.err;
                EXPECT_EQ(lines_of(r.out), Tokens(argv.begin() + 1, argv.end()));
                continue;
            }
            EXPECT_EQ(r.err.find("Unrecognized option"), std::string::npos) << command << "\n" << r.err;
            EXPECT_EQ(r.err.find("Error splitting the argument list"), std::string::npos) << r.err;
        }
    }
}

TEST_P(HardwareLines, TheRateChoiceReachesTheLine) {
    kvtest::ScopedEnv echo("KV_FIXTURE_MODE", "args");
    SettingPanel* panel = build();
    panel->bitrate_radio->click();
    panel->combo_widget("bitrate")->setCurrentText("Custom");
    panel->line_widget("custom_bitrate")->setText("4500");
    const auto by_bitrate = lines(*panel);
    ASSERT_FALSE(by_bitrate.empty());
    const Tokens bitrate_line = korvane::split_command(by_bitrate.back().command);
    const bool kbit_tool = runs_a_tool(GetParam());
    EXPECT_TRUE(kvtest::has_run(bitrate_line, kbit_tool ? Tokens{"--vbr", "4500"} : Tokens{"-b:v", "4500k"}));
    if (!panel->qp_radio->isEnabled()) return;  // FFmpeg's NVENC: bitrate only
    panel->qp_radio->click();
    QComboBox* quality = panel->combo_widget(panel->qp_name);
    quality->setCurrentIndex(2);
    const std::string value = quality->currentText().toStdString();
    const Tokens quality_line = korvane::split_command(lines(*panel).back().command);
    const std::string family(GetParam().type->name);
    const std::map<std::string, Tokens> expected = {
        {"cqp", {"--cqp", value}}, {"qp", {"-qp", value}}, {"q", {"-q:v", value}}};
    // MPEG-2 and VP9 take their quantiser from FFmpeg's general quality option.
    const bool general_quality = family == "VAAPI MPEG2" || family == "VAAPI VP9";
    // QSVEncC names its constant quality by the chosen QP mode.
    if (family.find("QSVEncC") != std::string::npos) {
        EXPECT_TRUE(kvtest::has_run(quality_line, {"--cqp", value}) || kvtest::has_run(quality_line, {"--icq", value}))
            << testing::PrintToString(quality_line);
    } else if (general_quality) {
        EXPECT_TRUE(kvtest::has_run(quality_line, {"-global_quality:v", value}));
    } else {
        EXPECT_TRUE(kvtest::has_run(quality_line, expected.at(panel->qp_name)));
    }
}

INSTANTIATE_TEST_SUITE_P(All, HardwareLines, ::testing::ValuesIn(kvtest::listed_panels(kvtest::drives_hardware)),
                         kvtest::listed_panel_name);

class VideoToolboxLines : public HardwareLines {};

TEST_P(VideoToolboxLines, TheChoicesAreTheirTokens) {
    SettingPanel* panel = build();
    panel->combo_widget("profile")->setCurrentIndex(2);
    for (const char* name : {"allow_sw", "realtime", "frames_after"}) panel->check_widget(name)->setChecked(true);
    panel->combo_widget("q")->setCurrentText("65");
    const Tokens line = korvane::split_command(lines(*panel).at(0).command);
    EXPECT_TRUE(kvtest::has_run(line, {"-q:v", "65", "-profile:v", "2", "-allow_sw", "true", "-require_sw", "false",
                                       "-realtime", "true", "-frames_before", "false", "-frames_after", "true"}))
        << testing::PrintToString(line);
}

INSTANTIATE_TEST_SUITE_P(VideoToolbox, VideoToolboxLines, ::testing::ValuesIn(kvtest::listed_panels(drives_videotoolbox)),
                         kvtest::listed_panel_name);
