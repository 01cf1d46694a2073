#pragma once
// The About window: the program's name, version, build label and licence, the
// encoding tools it drives, the libraries it is built on, and the build's licences.

#include <QWidget>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/base/paths.h"

class QLabel;

namespace korvane {

class KorvaneApp;

// The first label's text: "<b>Korvane</b> v" + version, the build label from
// "build_version" in `base` when that file exists, an empty line, the licence.
std::string about_title_text(const std::filesystem::path& base);

class About : public QWidget {
    Q_OBJECT
public:
    // Built anew at every opening from the configured theme; `base` is where a
    // packaged build keeps its "build_version" file. `owner`: the window it
    // belongs to (its Qt parent; it stays a window of its own).
    explicit About(KorvaneApp& app, const std::filesystem::path& base = base_path(), bool is_packaged = packaged(),
                   QWidget* owner = nullptr);

    // The window's labels, top to bottom.
    std::vector<QLabel*> labels;
};

}  // namespace korvane
