#include "korvane/widgets/frame_windows.h"

namespace korvane {

std::unique_ptr<QWidget> build_concat_window(KorvaneApp&, Main&) { return nullptr; }

std::unique_ptr<QWidget> build_multiple_files_window(KorvaneApp&, Main&) { return nullptr; }

std::unique_ptr<QWidget> build_profile_window(KorvaneApp&, Main&, Container&) { return nullptr; }

}  // namespace korvane
