// Keeps the GUI library non-empty until its first widget lands.
namespace korvane::widgets {
void gui_library_anchor() {}
}  // namespace korvane::widgets
