#pragma once
// The secondary windows the window frame's menus open whose own work is not
// in yet: the concatenation builder, the multiple-files window and the profile
// editor. Each builder gives the window, top-level and not yet shown, or
// nullptr while that window does not exist; the frame then only logs that it
// is not available. Their own work fills these in.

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

}  // namespace korvane
