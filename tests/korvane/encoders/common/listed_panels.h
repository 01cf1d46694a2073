#pragma once
// The panels of the encoder list as test parameters: each with its setting
// type (key, display name, record) and its panel declaration (factory and
// table), so suites over many panels take them from the one list.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/encoders/common/settings_panel_list.h"
#include "korvane/encoders/setting_types.h"

namespace kvtest {

struct ListedPanel {
    const korvane::SettingType* type;
    const korvane::PanelDeclaration* panel;
};

inline void PrintTo(const ListedPanel& p, std::ostream* out) { *out << p.type->key; }

// The listed panels whose encoder passes `keep`, in the list's order.
inline std::vector<ListedPanel> listed_panels(const std::function<bool(const korvane::SettingType&)>& keep) {
    std::vector<ListedPanel> out;
    for (std::size_t i = 0; i < korvane::encoder_count; ++i)
        if (keep(*korvane::setting_types[i])) out.push_back({korvane::setting_types[i], korvane::panel_declarations[i]});
    return out;
}

// The listed panel of the encoder with that profile key.
inline ListedPanel listed_panel(std::string_view key) {
    for (std::size_t i = 0; i < korvane::encoder_count; ++i)
        if (korvane::setting_types[i]->key == key) return {korvane::setting_types[i], korvane::panel_declarations[i]};
    ADD_FAILURE() << "no encoder " << key << " in the list";
    return {korvane::setting_types[0], korvane::panel_declarations[0]};
}

// An encoder that drives a device: a standalone hardware tool, or FFmpeg's
// VA-API, VideoToolbox or NVENC encoders.
inline bool drives_hardware(const korvane::SettingType& type) {
    if (type.tool != korvane::StandaloneTool::none) return true;
    const auto& needs = type.plugin()->requires_;
    return needs && (*needs == "vaapi" || *needs == "videotoolbox" || *needs == "cuda-llvm");
}

// The test name of a parameter: the encoder's profile key.
inline std::string listed_panel_name(const ::testing::TestParamInfo<ListedPanel>& info) {
    return std::string(info.param.type->key);
}

}  // namespace kvtest
