#include "korvane/widgets/panel_factories.h"

#include "korvane/widgets/application.h"

namespace korvane {

const std::vector<std::pair<std::string, SettingsPanelFactory>>& settings_panels() {
    // No encoder has its panel yet; each joins with its own line here.
    static const std::vector<std::pair<std::string, SettingsPanelFactory>> panels;
    return panels;
}

void attach_panel_factories(KorvaneApp& app) {
    if (!app.korvane.encoders) return;
    for (const auto& [name, factory] : settings_panels())
        if (app.korvane.encoders->find(name) != app.korvane.encoders->end()) app.panel_factories.attach(name, factory);
}

}  // namespace korvane
