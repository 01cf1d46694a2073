#include "korvane/widgets/panel_factories.h"

#include "korvane/encoders/hevc_x265/settings_panel.h"
#include "korvane/widgets/application.h"

namespace korvane {

const std::vector<std::pair<std::string, SettingsPanelFactory>>& settings_panels() {
    // Each encoder's panel joins with its own line here; the others keep the generic Quality panel.
    static const std::vector<std::pair<std::string, SettingsPanelFactory>> panels = {
        {"HEVC (x265)",
         [](QWidget* container, MainPage& main, KorvaneApp& app) -> EncoderPanel* {
             return new encoders::hevc_x265::HEVC(container, main, app);
         }},
    };
    return panels;
}

void attach_panel_factories(KorvaneApp& app) {
    if (!app.korvane.encoders) return;
    for (const auto& [name, factory] : settings_panels())
        if (app.korvane.encoders->find(name) != app.korvane.encoders->end()) app.panel_factories.attach(name, factory);
}

}  // namespace korvane
