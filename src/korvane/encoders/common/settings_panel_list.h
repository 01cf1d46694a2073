#pragma once
// The settings panels of the encoder list (encoders/encoder_list.h). Each
// encoder folder's settings_panel unit defines its `panel`: how to build the
// panel and its table of controls. This header declares them all from the
// list, so the GUI's panel factories and the tests over every panel reach
// each one without naming it; the explicit references also keep every panel
// unit in the program when it is linked from a static library.

#include <array>

#include "korvane/encoders/common/settings_panel_table.h"
#include "korvane/encoders/encoder_list.h"

class QWidget;

namespace korvane {

class EncoderPanel;
class KorvaneApp;
class MainPage;

struct PanelDeclaration {
    // The panel, built with the tab container (its Qt parent), the main widget and the application object.
    EncoderPanel* (*make)(QWidget* container, MainPage& main, KorvaneApp& app);
    PanelTable (*table)();
};

// The declaration of a panel class with that constructor and a static `table()`.
template <class Panel>
constexpr PanelDeclaration declare_panel() {
    return {[](QWidget* container, MainPage& main, KorvaneApp& app) -> EncoderPanel* {
                return new Panel(container, main, app);
            },
            &Panel::table};
}

#define KORVANE_DECLARE_PANEL(folder, place) \
    namespace encoders::folder {             \
    extern const PanelDeclaration panel;     \
    }
KORVANE_ENCODERS(KORVANE_DECLARE_PANEL)
#undef KORVANE_DECLARE_PANEL

// Every encoder's panel in the list's order: entry i is the panel of setting_types[i].
extern const std::array<const PanelDeclaration*, encoder_count> panel_declarations;

}  // namespace korvane
