#pragma once
// The "Source Details" tab: one read-only page per probed stream of the loaded
// source, in stream-index order, showing the stream's probe data as YAML.

#include <QTabWidget>

namespace korvane {

class KorvaneApp;
class VideoOptions;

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
