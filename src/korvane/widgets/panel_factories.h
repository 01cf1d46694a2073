#pragma once
// The settings panels of the encoders, attached to the offered plug-ins by
// display name once the registry is built. The core's plug-in records only
// name their panel class; the factories live here, on the GUI side.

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
// the main widget and the application object. An encoder without a factory
// gets the generic Quality panel.
using SettingsPanelFactory = std::function<EncoderPanel*(QWidget* container, MainPage& main, KorvaneApp& app)>;
using PanelFactories = SettingsPanelFactories<SettingsPanelFactory>;

// The panels this build has, by encoder display name (one line per panel).
const std::vector<std::pair<std::string, SettingsPanelFactory>>& settings_panels();

// Attaches the panel of each offered encoder that has one, under its name.
void attach_panel_factories(KorvaneApp& app);

}  // namespace korvane
