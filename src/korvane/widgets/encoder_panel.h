#pragma once
// What the tab container asks of an encoder's settings panel, its "Quality"
// tab: build the encoder's settings record from the widgets, follow a new
// source, a new profile or a video taken back from the queue. Every encoder's
// panel derives from this; one is built per encoder switch and closed at the next.

#include <QWidget>

namespace korvane {

class KorvaneApp;
class MainPage;

class EncoderPanel : public QWidget {
    Q_OBJECT
public:
    // `container` is the tab container, the panel's Qt parent.
    EncoderPanel(QWidget* container, MainPage& main, KorvaneApp& app) : QWidget(container), main(main), app(app) {}

    MainPage& main;
    KorvaneApp& app;

    // After a source is loaded and after every encoder switch.
    virtual void new_source() {}
    // Stores a new settings record of the panel's encoder, made from its
    // widgets, as the current video's `video_encoder_settings`. May raise
    // KorvaneInternalException, whose text the main widget shows.
    virtual void update_video_encoder_settings() = 0;
    // Sets the widgets from the newly selected profile.
    virtual void update_profile() = 0;
    // Sets the widgets from the current video's settings record; raises when
    // the record does not fit the panel.
    virtual void reload() = 0;
    // Panels with HDR options follow the main widget's "Remove HDR" choice.
    virtual bool has_setting_change() const { return false; }
    virtual void setting_change(bool update = true) { (void)update; }

protected:
    // A panel closed (QWidget::close, by the container at the next encoder
    // switch) lets go of its widget maps first; it is not used again.
    void closeEvent(QCloseEvent* event) override {
        release();
        QWidget::closeEvent(event);
    }
    virtual void release() {}
};

}  // namespace korvane
