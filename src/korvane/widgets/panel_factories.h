#pragma once
// The settings panels of the encoders, attached to the offered plug-ins by
// display name once the registry is built. Each encoder's folder declares
// its panel (encoders/common/settings_panel_list.h); the core's plug-in
// records know nothing of it.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "korvane/encoders/common/plugin.h"

class QWidget;

namespace korvane {

class EncoderPanel;
class KorvaneApp;
class MainPage;

// Builds an encoder's settings panel from the tab container (its Qt parent),
// the main widget and the application object.
using SettingsPanelFactory = std::function<EncoderPanel*(QWidget* container, MainPage& main, KorvaneApp& app)>;
using PanelFactories = SettingsPanelFactories<SettingsPanelFactory>;

// The panel of every encoder of the encoder list, by display name, in the list's order.
const std::vector<std::pair<std::string, SettingsPanelFactory>>& settings_panels();

// Attaches the panel of each offered encoder under its name.
void attach_panel_factories(KorvaneApp& app);

}  // namespace korvane
