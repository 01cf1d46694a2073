// The registry against the real FFmpeg of this machine: its build flags read
// by the start-up query decide the offered list, the fixture NVEncC, QSVEncC
// and VCEEncC join it in their places, and every record's build function
// yields commands for a source probed by the real ffprobe.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvane/encoders/registry.h"
#include "korvane/encoders/setting_types.h"
#include "korvane/probe/vane.h"
#include "korvane/base/command_line.h"
#include "support/config_sandbox.h"
#include "support/media.h"

using Names = std::vector<std::string>;

namespace {

Names names(const korvane::Korvane& k) {
    Names out;
    for (const auto& [name, record] : *k.encoders) out.push_back(name);
    return out;
}

// The standalone tools' records start with the configured path, the others with FFmpeg.
std::filesystem::path tool_of(const std::string& name, const korvane::Config& config) {
    auto has = [&](const char* tool) { return name.find(tool) != std::string::npos; };
    if (has("(NVEncC)")) return *config.nvencc;
    if (has("(QSVEncC)")) return *config.qsvencc;
    if (has("(VCEEncC)")) return *config.vceencc;
    return *config.ffmpeg;
}

}  // namespace

TEST(RegistryWithRealFfmpeg, OffersWhatTheDebianBuildHas) {
    kvtest::ConfigSandbox box;
    korvane::Korvane k;
    korvane::ffmpeg_configuration(k, kvtest::ffmpeg_tool());
    ASSERT_FALSE(k.ffmpeg_config.empty());

    k.config = std::make_shared<korvane::Config>(box.config(false));
    ASSERT_FALSE(k.config->nvencc || k.config->qsvencc || k.config->vceencc);
    korvane::init_encoders(k, false);
    EXPECT_EQ(names(k), (Names{"HEVC (x265)", "AV1 (AOM)", "AV1 (rav1e)", "AV1 (SVT AV1)", "AVIF (SVT AV1)",
                               "AVC (x264)", "VP9", "GIF", "WebP", "Copy"}));

    // The fixture tools found on the search path.
    k.config = std::make_shared<korvane::Config>(box.config(true));
    ASSERT_TRUE(k.config->nvencc && k.config->qsvencc && k.config->vceencc);
    korvane::init_encoders(k, false);
    EXPECT_EQ(names(k),
              (Names{"HEVC (x265)", "HEVC (VCEEncC)", "HEVC (NVEncC)", "HEVC (QSVEncC)", "AV1 (QSVEncC)",
                     "AV1 (NVEncC)", "AV1 (VCEEncC)", "AV1 (AOM)", "AV1 (rav1e)", "AV1 (SVT AV1)", "AVIF (SVT AV1)",
                     "AVC (QSVEncC)", "AVC (NVEncC)", "AVC (VCEEncC)", "AVC (x264)", "VP9", "GIF", "WebP", "Copy"}));
}

TEST(RegistryWithRealFfmpeg, EveryBuildMakesCommandsForAProbedSource) {
    kvtest::ConfigSandbox box;
    korvane::Korvane k;
    auto config = std::make_shared<korvane::Config>(box.config(true));
    config->ffmpeg = kvtest::ffmpeg_tool();
    k.config = config;
    k.ffmpeg_version = "n6.1";

    auto base = std::make_shared<korvane::Video>();
    base->source = kvtest::h264_clip();
    base->work_path = box.root() / "work";
    korvane::parse(*base, kvtest::ffprobe_tool());

    for (const auto& plugin : korvane::all_encoder_plugins()) {
        SCOPED_TRACE(plugin->name);
        auto video = std::make_shared<korvane::Video>(*base);
        const auto output = box.root() / ("out" + plugin->video_extensions.front());
        video->video_settings.output_path = output;
        video->video_settings.video_encoder_settings = korvane::setting_type_for_name(plugin->name)->make();
        k.current_video = video;

        const auto commands = plugin->build(k);
        ASSERT_FALSE(commands.empty());
        const auto tool = tool_of(plugin->name, *config);
        for (const auto& command : commands) {
            const auto args = korvane::split_command(command.command);
            ASSERT_FALSE(args.empty());
            EXPECT_EQ(args.front(), tool.string());
            EXPECT_EQ(command.item, "command");
        }
        EXPECT_EQ(korvane::split_command(commands.back().command).back(), output.string());
    }
}
