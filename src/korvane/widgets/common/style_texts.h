#pragma once
// Style-sheet texts and theme colours shared by the windows and panels.

#include <string>
#include <string_view>

namespace korvane {

inline constexpr std::string_view reset_button_style =
    "QPushButton{border: none; margin-left: 0; padding-left: 0; margin-top: 0;}";
inline constexpr std::string_view no_border =
    "QPushButton, QPushButton:hover, QPushButton:pressed {border-width: 0;} "
    "QPushButton:hover {border-bottom: 1px solid #aaa}";

std::string group_box_style(std::string_view pt = "-10px", std::string_view pb = "5px",
                            std::string_view mt = "5px", std::string_view mb = "0",
                            std::string_view bb = "1px solid #bab9b8");

// A sheet set on a widget wins over the theme's "QWidget:disabled" rule inside
// that widget, so a sheet that fixes a text colour names the disabled one too.
// The text colour of a disabled line field of the main window: in "rezu" its
// rounded grey fields (rezu_disabled_field), elsewhere the theme sheet's
// disabled colour; empty for "system" (any case), which has no sheet.
std::string_view disabled_field_color(std::string_view theme);
// The rounded grey fields of the "rezu" main window, disabled: a darker field
// (apart from the enabled one even where it is empty) and softer text, still
// readable.
std::string rezu_disabled_field();

// "255, 255, 255" for the theme "dark" (any case), else "0, 0, 0".
std::string get_text_color(std::string_view theme);

// An HTML anchor in the theme's link colour.
std::string link(std::string_view url, std::string_view text, std::string_view theme);
// The anchor, or only the text (escaped) where the build has no address for it.
std::string linked(std::string_view url, std::string_view text, std::string_view theme);

}  // namespace korvane
