#pragma once
// The "Source Details" tab: one read-only tab per probed stream of the loaded
// source, with the stream's probe record.

#include <QTabWidget>

namespace korvane {

class KorvaneApp;
class VideoOptions;

class InfoPanel : public QTabWidget {
    Q_OBJECT
public:
    InfoPanel(VideoOptions* container, KorvaneApp& app);

    // Removes the stream tabs; with a loaded video adds one per stream, by stream index.
    void reset();

private:
    KorvaneApp& app_;
};

}  // namespace korvane
