/*
 * Pairs each encoder's display name with the function that makes its settings panel, then hands
 * those functions to the encoders the application offers. The list is built once, on first use,
 * and joins setting_types and panel_declarations by position, so both tables must keep the same
 * order.
 */
#include "korvane/widgets/panel_factories.h"

#include "korvane/encoders/common/settings_panel_list.h"
#include "korvane/encoders/setting_types.h"
#include "korvane/widgets/application.h"

namespace korvane {

const std::vector<std::pair<std::string, SettingsPanelFactory>>& settings_panels() {
    // Every encoder of the encoder list, under its display name.
    static const std::vector<std::pair<std::string, SettingsPanelFactory>> panels = [] {
        std::vector<std::pair<std::string, SettingsPanelFactory>> list;
        for (std::size_t i = 0; i < encoder_count; ++i)
            list.emplace_back(std::string(setting_types[i]->name), panel_declarations[i]->make);
        return list;
    }();
    return panels;
}

void attach_panel_factories(KorvaneApp& app) {
    if (!app.korvane.encoders) return;
    for (const auto& [name, factory] : settings_panels())
        if (app.korvane.encoders->find(name) != app.korvane.encoders->end()) app.panel_factories.attach(name, factory);
}

}  // namespace korvane
