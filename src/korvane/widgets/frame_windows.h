#pragma once
// The secondary windows the window frame's menus open: the concatenation
// builder, the multiple-files window and the profile editor, each built as
// the main window's child and not yet shown; and the windows the main widget
// keeps for its whole life (the large preview), attached once it is built.

#include <QWidget>

#include <memory>

namespace korvane {

class Container;
class KorvaneApp;
class Main;

std::unique_ptr<QWidget> build_concat_window(KorvaneApp& app, Main& main);
std::unique_ptr<QWidget> build_multiple_files_window(KorvaneApp& app, Main& main);
// The profile editor empties the frame's `profile_window` itself when it
// saves or closes (Container::drop_profile_window).
std::unique_ptr<QWidget> build_profile_window(KorvaneApp& app, Main& main, Container& container);
// The large preview, owned by the main widget and opened from its preview image.
void attach_main_windows(KorvaneApp& app, Main& main);

}  // namespace korvane
