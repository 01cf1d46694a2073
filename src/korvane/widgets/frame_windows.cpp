/*
 * Builds the concrete windows here and returns them as plain QWidget, so callers need none of
 * their headers. Each also has a Qt parent, so the owning pointer must be released or reset before
 * that parent is destroyed, or the window would be deleted twice.
 */
#include "korvane/widgets/frame_windows.h"

#include "korvane/widgets/main/main_widget.h"
#include "korvane/widgets/windows/concat.h"
#include "korvane/widgets/windows/large_preview.h"
#include "korvane/widgets/windows/multiple_files.h"
#include "korvane/widgets/windows/profile_window.h"

namespace korvane {

std::unique_ptr<QWidget> build_concat_window(KorvaneApp& app, Main& main) {
    return std::make_unique<ConcatWindow>(app, main, main.window());
}

std::unique_ptr<QWidget> build_multiple_files_window(KorvaneApp& app, Main& main) {
    return std::make_unique<MultipleFilesWindow>(app, main, main.window());
}

std::unique_ptr<QWidget> build_profile_window(KorvaneApp& app, Main& main, Container& container) {
    return std::make_unique<ProfileWindow>(app, main, &container);
}

void attach_main_windows(KorvaneApp& app, Main& main) { attach_large_preview(app, main); }

}  // namespace korvane
