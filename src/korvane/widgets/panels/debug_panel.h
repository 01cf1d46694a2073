#pragma once
// The "Debug" tab of developer mode: read-only YAML pages of the
// configuration, the tool details, the queue as it was when the tab was
// built, the encoders, FFmpeg's audio encoders and the loaded video. Without
// developer mode it hides itself and holds nothing.

#include <QTabWidget>

#include <string>

namespace korvane {

class KorvaneApp;
class VideoOptions;

class DebugPanel : public QTabWidget {
    Q_OBJECT
public:
    DebugPanel(QWidget* parent, KorvaneApp& app, bool developer_mode);

    // With a loaded video, its "Current Video" page anew (the other pages stay).
    void reset();

private:
    void add(const std::string& title, const std::string& text);

    KorvaneApp& app_;
    bool developer_mode_;
};

}  // namespace korvane
