#pragma once
// `HEVC`, the "Quality" panel of "HEVC (x265)": its table of controls, the
// preset and tune couplings of the B-frame, B-adapt, adaptive-quantization and
// frame-thread choices, the HDR10 gating on bit depth, colour space and
// mastering data, and the HDR10+ metadata file with its background extraction.

#include <QPointer>

#include <memory>
#include <string>
#include <vector>

#include "korvane/encoders/common/settings_panel.h"

class QMovie;
class QPushButton;

namespace korvane {
class ExtractHDR10;
}

namespace korvane::encoders::hevc_x265 {

extern const std::vector<std::string> presets;
extern const std::vector<std::string> tunes;
extern const std::vector<std::string> profiles;
extern const std::vector<std::string> recommended_bitrates;
extern const std::vector<std::string> recommended_crfs;
extern const std::vector<std::string> pix_fmts;

// The HDR10+ metadata extraction: the button that starts it for a source
// with HDR10+ data, the busy animation and FFmpeg's progress line while it
// runs, and the metadata path it fills in when it ends.
class Hdr10PlusExtractor {
public:
    // Makes its controls on the panel, the button hidden.
    explicit Hdr10PlusExtractor(SettingPanel& panel);

    QPushButton* extract_button;
    QLabel* extract_label;  // shows `movie` while a run goes on
    QMovie* movie;
    QLabel* ffmpeg_level;   // the run's last progress line

    void start();
    // A run's result: an existing file fills the panel's metadata path.
    void done(const QString& metadata);
    // A running extraction is let go: its result never reaches the panel.
    void stop();

private:
    void connect_run(ExtractHDR10* thread);
    // The busy animation and the progress line end; the button shows again when asked.
    void reset(bool show_button);

    SettingPanel& panel_;
    QPointer<ExtractHDR10> thread_;
    // Counts runs; a result of an earlier one is dropped.
    int run_ = 0;
};

class HEVC : public SettingPanel {
    Q_OBJECT
public:
    HEVC(QWidget* parent, MainPage& main, KorvaneApp& app);

    // The panel's controls, in the order they are made.
    static PanelTable table();

    // The preset and tune set the controls they drive; neither refreshes by itself.
    void preset_update();
    void tune_update();

    // The HDR10 gating; `pix_change` when the bit depth changed.
    bool has_setting_change() const override { return true; }
    void setting_change(bool update = true) override { setting_change(update, false); }
    void setting_change(bool update, bool pix_change);
    void new_source() override;

    // The metadata file chosen in the file dialog.
    void dhdr10_update();

    std::unique_ptr<Hdr10PlusExtractor> hdr10plus;

protected:
    void release() override;
};

}  // namespace korvane::encoders::hevc_x265
