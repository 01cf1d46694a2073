#pragma once
// The tab container under the main widget's controls. It owns the option
// panels: the current encoder's settings panel as the "Quality" tab, then the
// audio, subtitle, cover, advanced, source-details, raw-commands, status,
// queue and (in developer mode) debug tabs. It swaps the settings panel when
// the encoder changes and is the one place through which the main widget
// talks to every panel at once.

#include <QIcon>
#include <QTabWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QPaintEvent;
class QShowEvent;

namespace korvane {

class AdvancedPanel;
class AudioList;
class CommandList;
class CoverPanel;
class DebugPanel;
class EncoderPanel;
class EncodingQueue;
class InfoPanel;
class KorvaneApp;
class MainPage;
class StatusPanel;
class SubtitleList;
struct EncoderPlugin;
struct VaneListHooks;

class VideoOptions : public QTabWidget {
    Q_OBJECT
public:
    // The audio-encoder list is accepted for its callers; the state record's list is the one used.
    VideoOptions(MainPage& main, KorvaneApp& app, const std::vector<std::string>& available_audio_encoders);

    MainPage& main;
    KorvaneApp& app;
    bool reloading = false;
    EncoderPanel* current_settings = nullptr;
    AudioList* audio = nullptr;
    SubtitleList* subtitles = nullptr;
    CoverPanel* attachments = nullptr;
    AdvancedPanel* advanced = nullptr;
    InfoPanel* info = nullptr;
    CommandList* commands = nullptr;
    StatusPanel* status = nullptr;
    EncodingQueue* queue = nullptr;
    DebugPanel* debug = nullptr;  // always built; a tab only in developer mode

    // Slot of a click on the tab bar: the clicked tab gets the "selected" icon.
    void change_tab(int index);
    // The audio encoders the current encoder may use (a set; the order is not significant).
    std::vector<std::string> audio_formats() const;
    // The same for a given plug-in.
    std::vector<std::string> audio_formats(const EncoderPlugin* plugin) const;
    // Switches the Quality panel to the encoder of that name (tarvik::KeyError
    // for one that is not registered, before anything changes).
    void change_conversion(std::string_view conversion);
    void get_settings();
    // What a list on one of the tabs calls after a change: the main window's
    // refresh and this collection of the settings.
    VaneListHooks list_hooks();
    void new_source();
    void refresh();
    void update_profile();
    void reload();
    void clear_tracks();
    void update_queue();
    void show_queue();
    void show_status();
    // The tab that shows `panel` (each panel sits in a scroll area of its
    // own); -1 when none does.
    int index_of(const QWidget* panel) const;
    void cleanup();
    void settings_update();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The settings panel of `plugin`, built inside `parent`.
    EncoderPanel* build_panel(const std::shared_ptr<const EncoderPlugin>& plugin, QWidget* parent);
    void reset_tab_icons();
    QIcon tab_icon(int index, const std::string& look);
    bool sticky_tabs() const;
    std::string theme() const;
    bool keeps_first_panel(const EncoderPlugin& plugin) const;

    // What the Quality panel built with the tabs was built for. Until the
    // window is first shown it is the panel a switch to that encoder would
    // build again: the window's first profile keeps it.
    struct FirstPanel {
        std::string encoder;
        std::string profile;
    };
    std::optional<FirstPanel> first_panel_;
    std::map<std::pair<int, std::string>, QIcon> tab_icons_;
};

}  // namespace korvane
