/*
 * Expands the encoder list into a table of panel addresses in list order; the addresses are
 * constants, so the table is ready before any dynamic initialization runs.
 */
#include "korvane/encoders/common/settings_panel_list.h"

namespace korvane {

#define KORVANE_PANEL(folder, place) &encoders::folder::panel,
constinit const std::array<const PanelDeclaration*, encoder_count> panel_declarations = {
    KORVANE_ENCODERS(KORVANE_PANEL)};
#undef KORVANE_PANEL

}  // namespace korvane
