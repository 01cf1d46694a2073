#pragma once
// The "Debug" tab of developer mode: read-only dumps of the configuration, the
// tool details, the queue, the encoders and the current video. Without
// developer mode it hides itself and holds nothing.

#include <QTabWidget>

#include <string>

namespace korvane {

class KorvaneApp;
class VideoOptions;

class DebugPanel : public QTabWidget {
    Q_OBJECT
public:
    DebugPanel(VideoOptions* container, KorvaneApp& app, bool developer_mode);

    // The dumps afresh.
    void reset();

private:
    void add(const std::string& title, const std::string& text);

    KorvaneApp& app_;
    bool developer_mode_;
};

}  // namespace korvane
