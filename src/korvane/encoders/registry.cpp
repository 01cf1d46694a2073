#include "korvane/encoders/registry.h"

#include <algorithm>
#include <array>

#include "korvane/encoders/setting_types.h"

namespace korvane {

namespace {

// The offering place of each setting type, in the list's order.
#define KORVANE_OFFERING_PLACE(folder, place) place,
constexpr std::array<int, encoder_count> offering_places = {KORVANE_ENCODERS(KORVANE_OFFERING_PLACE)};
#undef KORVANE_OFFERING_PLACE

constexpr bool places_are_a_ranking() {
    std::array<bool, encoder_count + 1> taken{};
    for (int place : offering_places) {
        if (place < 1 || place > static_cast<int>(encoder_count) || taken[place]) return false;
        taken[place] = true;
    }
    return true;
}
static_assert(places_are_a_ranking(), "the encoder list's offering places must be 1, 2, ... each once");

// The setting types in offering order.
std::array<const SettingType*, encoder_count> offering_order() {
    std::array<const SettingType*, encoder_count> order{};
    for (std::size_t i = 0; i < encoder_count; ++i) order[offering_places[i] - 1] = setting_types[i];
    return order;
}

bool tool_offered(const StandaloneTools& tools, StandaloneTool tool) {
    switch (tool) {
        case StandaloneTool::none: return true;
        case StandaloneTool::qsvencc: return tools.qsvencc;
        case StandaloneTool::nvencc: return tools.nvencc;
        case StandaloneTool::vceencc: return tools.vceencc;
    }
    return false;
}

// The offering order puts the tools' HEVC records right after x265's (VCEEncC,
// NVEncC, QSVEncC), their AV1 records right before AOM's and their AVC records
// right before x264's (QSVEncC, NVEncC, VCEEncC): leaving out the records of a
// tool that is not configured leaves the others where inserting only the
// configured tools' records, QSVEncC's first, would put them.
PluginList with_tools(const StandaloneTools& tools, bool developer_mode) {
    PluginList list;
    for (const SettingType* type : offering_order())
        if (developer_mode || tool_offered(tools, type->tool)) list.push_back(type->plugin());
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
