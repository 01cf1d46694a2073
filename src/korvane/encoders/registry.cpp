#include "korvane/encoders/registry.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "korvane/encoders/setting_types.h"

namespace korvane {

namespace {

// The offering order is the registry's own: it differs from the order of the
// setting types, which profiles keep. Encoders go by their profile keys.

// The records offered whatever the standalone tools.
constexpr std::array<std::string_view, 18> fixed_order = {
    "x265",        "ffmpeg_hevc_nvenc", "hevc_videotoolbox", "h264_videotoolbox", "aom_av1",    "rav1e",
    "svt_av1",     "svt_av1_avif",      "x264",              "vp9",               "gif",        "webp",
    "vvc",         "vaapi_hevc",        "vaapi_h264",        "vaapi_vp9",         "vaapi_mpeg2", "copy_settings"};

struct ToolRecords {
    bool StandaloneTools::*configured;
    std::string_view hevc, av1, avc;
};

// In the order the tools are inserted.
constexpr std::array<ToolRecords, 3> tool_records = {{
    {&StandaloneTools::qsvencc, "qsvencc_hevc", "qsvencc_av1", "qsvencc_avc"},
    {&StandaloneTools::nvencc, "nvencc_hevc", "nvencc_av1", "nvencc_avc"},
    {&StandaloneTools::vceencc, "vceencc_hevc", "vceencc_av1", "vceencc_avc"},
}};

std::shared_ptr<const EncoderPlugin> record(std::string_view key) { return find_setting_type(key)->plugin(); }

PluginList fixed_list() {
    PluginList list;
    for (auto key : fixed_order) list.push_back(record(key));
    return list;
}

void insert_before(PluginList& list, std::string_view key, std::shared_ptr<const EncoderPlugin> record) {
    const std::string_view name = find_setting_type(key)->name;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p->name == name; });
    list.insert(it, std::move(record));
}

PluginList with_tools(const StandaloneTools& tools, bool developer_mode) {
    PluginList list = fixed_list();
    for (const auto& tool : tool_records) {
        if (!developer_mode && !(tools.*tool.configured)) continue;
        // Each HEVC record goes right after x265's, so they end in reverse tool order.
        list.insert(list.begin() + 1, record(tool.hevc));
        insert_before(list, "aom_av1", record(tool.av1));
        insert_before(list, "x264", record(tool.avc));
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
