#pragma once
// The HDR10+ extraction as the x265 panel drives it: a short-lived thread that
// pipes the current video's HEVC track through the HDR10+ tool into
// "metadata.json" in the video's work folder. It reports only through its two
// signals, which reach the panel on the GUI thread. The panel gets it from the
// replaceable starter below, so tests hand it a stand-in.

#include <QThread>

#include <functional>

namespace korvane {

class KorvaneApp;
class MainPage;

class Hdr10PlusExtraction : public QThread {
    Q_OBJECT
public:
    // The main widget is its Qt parent, so it outlives the panel that started it.
    explicit Hdr10PlusExtraction(QObject* parent) : QThread(parent) {}

signals:
    // Texts for the panel's status line: "Extracting HDR10+ metadata", then FFmpeg's progress lines.
    void progress(const QString& line);
    // At the end: the path of the metadata file, which a failed run may not have written.
    void metadata(const QString& path);
};

// Builds, without starting it, the extraction of the current video; nullptr
// when this build has none to offer.
using Hdr10PlusStarter = std::function<Hdr10PlusExtraction*(KorvaneApp& app, MainPage& main)>;

// The starter in use. The extraction thread itself joins with the window
// frame's work; until then the default starter logs that and builds nothing.
Hdr10PlusStarter& hdr10plus_starter();

}  // namespace korvane
