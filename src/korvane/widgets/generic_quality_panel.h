#pragma once
// The "Quality" tab's fallback when there is no current encoder, or no panel
// is attached for it. Every encoder has a panel of its own, attached at
// start-up for every offered encoder, so in the program this shows only
// while there is no current encoder; a container whose application attached
// no panels (as the container's tests build it) shows it for every encoder.
// It shows and passes on the selected profile's settings record for the
// encoder unchanged (or the record's defaults when the profile has none), and
// a queued video's record when that video is taken back for editing.

#include <memory>
#include <string>

#include "korvane/models/encoder_settings.h"
#include "korvane/widgets/encoder_panel.h"

class QLabel;
class QPlainTextEdit;

namespace korvane {

struct EncoderPlugin;

class GenericQualityPanel : public EncoderPanel {
    Q_OBJECT
public:
    // Without a plug-in (nothing registered) it shows that and stores nothing.
    GenericQualityPanel(QWidget* container, MainPage& main, KorvaneApp& app,
                        std::shared_ptr<const EncoderPlugin> plugin);

    // The profile key of the encoder's settings, such as "x265"; empty without one.
    std::string profile_name;

    void update_video_encoder_settings() override;
    void update_profile() override;
    void reload() override;
    bool has_setting_change() const override { return true; }
    void setting_change(bool update = true) override;

    // The record the panel passes on.
    const AnySettings& record() const { return record_; }

private:
    void show_record();

    std::shared_ptr<const EncoderPlugin> plugin_;
    AnySettings record_;
    QLabel* heading_ = nullptr;
    QPlainTextEdit* view_ = nullptr;
};

}  // namespace korvane
