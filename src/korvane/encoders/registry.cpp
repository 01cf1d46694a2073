#include "korvane/encoders/registry.h"

#include <algorithm>
#include <array>

#include "korvane/encoders/av1_aom/main.h"
#include "korvane/encoders/avc_x264/main.h"
#include "korvane/encoders/copy/main.h"
#include "korvane/encoders/ffmpeg_hevc_nvenc/main.h"
#include "korvane/encoders/gif/main.h"
#include "korvane/encoders/h264_videotoolbox/main.h"
#include "korvane/encoders/hevc_videotoolbox/main.h"
#include "korvane/encoders/hevc_x265/main.h"
#include "korvane/encoders/nvencc_av1/main.h"
#include "korvane/encoders/nvencc_avc/main.h"
#include "korvane/encoders/nvencc_hevc/main.h"
#include "korvane/encoders/qsvencc_av1/main.h"
#include "korvane/encoders/qsvencc_avc/main.h"
#include "korvane/encoders/qsvencc_hevc/main.h"
#include "korvane/encoders/rav1e/main.h"
#include "korvane/encoders/svt_av1/main.h"
#include "korvane/encoders/svt_av1_avif/main.h"
#include "korvane/encoders/vaapi_h264/main.h"
#include "korvane/encoders/vaapi_hevc/main.h"
#include "korvane/encoders/vaapi_mpeg2/main.h"
#include "korvane/encoders/vaapi_vp9/main.h"
#include "korvane/encoders/vceencc_av1/main.h"
#include "korvane/encoders/vceencc_avc/main.h"
#include "korvane/encoders/vceencc_hevc/main.h"
#include "korvane/encoders/vp9/main.h"
#include "korvane/encoders/vvc/main.h"
#include "korvane/encoders/webp/main.h"

namespace korvane {

namespace enc = encoders;

namespace {

// The records offered whatever the standalone tools.
PluginList fixed_list() {
    return {enc::hevc_x265::plugin(),
            enc::ffmpeg_hevc_nvenc::plugin(),
            enc::hevc_videotoolbox::plugin(),
            enc::h264_videotoolbox::plugin(),
            enc::av1_aom::plugin(),
            enc::rav1e::plugin(),
            enc::svt_av1::plugin(),
            enc::svt_av1_avif::plugin(),
            enc::avc_x264::plugin(),
            enc::vp9::plugin(),
            enc::gif::plugin(),
            enc::webp::plugin(),
            enc::vvc::plugin(),
            enc::vaapi_hevc::plugin(),
            enc::vaapi_h264::plugin(),
            enc::vaapi_vp9::plugin(),
            enc::vaapi_mpeg2::plugin(),
            enc::copy::plugin()};
}

struct ToolRecords {
    bool StandaloneTools::*configured;
    const std::shared_ptr<const EncoderPlugin>& (*hevc)();
    const std::shared_ptr<const EncoderPlugin>& (*av1)();
    const std::shared_ptr<const EncoderPlugin>& (*avc)();
};

// In the order the tools are inserted.
constexpr std::array<ToolRecords, 3> tool_records = {{
    {&StandaloneTools::qsvencc, enc::qsvencc_hevc::plugin, enc::qsvencc_av1::plugin, enc::qsvencc_avc::plugin},
    {&StandaloneTools::nvencc, enc::nvencc_hevc::plugin, enc::nvencc_av1::plugin, enc::nvencc_avc::plugin},
    {&StandaloneTools::vceencc, enc::vceencc_hevc::plugin, enc::vceencc_av1::plugin, enc::vceencc_avc::plugin},
}};

void insert_before(PluginList& list, std::string_view name, std::shared_ptr<const EncoderPlugin> record) {
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p->name == name; });
    list.insert(it, std::move(record));
}

PluginList with_tools(const StandaloneTools& tools, bool developer_mode) {
    PluginList list = fixed_list();
    for (const auto& tool : tool_records) {
        if (!developer_mode && !(tools.*tool.configured)) continue;
        // Each HEVC record goes right after "HEVC (x265)", so they end in reverse tool order.
        list.insert(list.begin() + 1, tool.hevc());
        insert_before(list, "AV1 (AOM)", tool.av1());
        insert_before(list, "AVC (x264)", tool.avc());
    }
    return list;
}

bool path_set(const std::optional<std::filesystem::path>& path) { return path && !path->empty(); }

}  // namespace

const PluginList& all_encoder_plugins() {
    static const PluginList list = with_tools({.qsvencc = true, .nvencc = true, .vceencc = true}, false);
    return list;
}

StandaloneTools configured_tools(const Config& config) {
    return {
        .qsvencc = path_set(config.qsvencc), .nvencc = path_set(config.nvencc), .vceencc = path_set(config.vceencc)};
}

PluginList offered_encoders(const StandaloneTools& tools, const std::vector<std::string>& ffmpeg_features,
                            bool developer_mode) {
    PluginList offered;
    for (auto& record : with_tools(tools, developer_mode)) {
        // A whole word only: "libx2655" does not stand for "libx265".
        const bool kept =
            developer_mode || !record->requires_ ||
            std::find(ffmpeg_features.begin(), ffmpeg_features.end(), *record->requires_) != ffmpeg_features.end();
        if (kept) offered.push_back(std::move(record));
    }
    return offered;
}

void init_encoders(Korvane& korvane, bool developer_mode) {
    const StandaloneTools tools = korvane.config ? configured_tools(*korvane.config) : StandaloneTools{};
    nlohmann::ordered_map<std::string, std::shared_ptr<const EncoderPlugin>> registry;
    for (auto& record : offered_encoders(tools, korvane.ffmpeg_config, developer_mode)) {
        std::string name = record->name;
        registry.emplace(name, std::move(record));
    }
    korvane.encoders = std::move(registry);
}

}  // namespace korvane
