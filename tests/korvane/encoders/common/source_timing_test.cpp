// A variable-frame-rate source reaches every FFmpeg encoder with each frame on
// its own time, in every command of the build (the defaults of NVENC, VP9,
// SVT-AV1 and rav1e build first passes too), while GIF
// and WebP keep the frame rate of their own and the stream copy encodes nothing.

#include <gtest/gtest.h>

#include <set>

#include "korvane/encoders/builder_fixture.h"
#include "korvane/encoders/setting_types.h"

using kvtest::BuilderState;
using kvtest::has_run;
using kvtest::lacks;

TEST(SourceTiming, EveryFfmpegBuilderPassesAVariableRateSourceThrough) {
    const std::set<std::string_view> own_rate{"GIF", "WebP", "Copy"};
    for (const korvane::SettingType* type : korvane::setting_types) {
        if (type->tool != korvane::StandaloneTool::none) continue;
        BuilderState state{type->make()};
        auto& stream = state.video().streams->json()["video"][0];
        stream["r_frame_rate"] = "600/1";
        stream["avg_frame_rate"] = "12600/1703";
        const auto built = state.build([&](const korvane::Korvane& k, const korvane::BuildContext&) {
            return type->plugin()->build(k);
        });
        ASSERT_FALSE(built.empty()) << type->name << " builds nothing with its defaults";
        for (const auto& command : built) {
            if (own_rate.contains(type->name)) {
                EXPECT_TRUE(lacks(command.line, "-enc_time_base:v")) << type->name << " " << command.name;
                EXPECT_TRUE(lacks(command.line, "passthrough")) << type->name << " " << command.name;
            } else {
                EXPECT_TRUE(has_run(command.line, {"-fps_mode", "passthrough", "-enc_time_base:v", "-1"}))
                    << type->name << " " << command.name;
            }
        }
    }
}
