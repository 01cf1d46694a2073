#pragma once
// The "Source Details" tab: one read-only page per probed stream of the loaded
// source, in stream-index order, showing the stream's probe data as YAML.

#include <QTabWidget>

#include <string>

#include "korvane/models/record.h"

namespace korvane {

class KorvaneApp;
class VideoOptions;

// "1: Audio (aac)": the index, the codec type with each word capitalised and
// the codec name in parentheses (empty ones when the stream has none).
std::string stream_page_title(const ordered_json& stream);

class InfoPanel : public QTabWidget {
    Q_OBJECT
public:
    InfoPanel(QWidget* parent, KorvaneApp& app);

    // Removes every page; with a loaded video adds one per stream.
    void reset();

private:
    KorvaneApp& app_;
};

}  // namespace korvane
