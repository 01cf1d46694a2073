#pragma once
// The "New Profile" window: turns what the main window holds for the loaded
// video (its switches, the current encoder's settings record, the advanced
// tab's options) and the window's own choices (auto crop, audio rules,
// subtitle selection, colour tags) into a new named profile of the
// configuration, saved into korvane.yaml and selected in the main window.

#include <QTabWidget>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "korvane/models/encoder_settings.h"
#include "korvane/models/profile.h"
#include "korvane/widgets/common/vane_list.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace korvane {

class Container;
class KorvaneApp;
class Main;

// One line per field: the name padded to 30, a blank, the value as text.
std::string listing_text(const ordered_json& fields);

class AudioSelect;

// One audio rule of the Audio tab.
class AudioProfile : public QTabWidget, public ListRow {
    Q_OBJECT
public:
    AudioProfile(AudioSelect& parent_list, KorvaneApp& app, Main& main, QWidget* parent, int index);

    bool enabled() const override { return true; }
    QWidget* row_widget() override { return this; }

    // Shows the match input of the chosen match item.
    void update_combos();
    // Bitrate and downmix only with a conversion.
    void update_conversion();
    AudioMatch get_settings() const;

    AudioSelect& parent_list;
    int index;
    QComboBox* match_type = nullptr;
    QComboBox* match_item = nullptr;
    // All, Title, Track Number, Language, Channels, by the match item's position.
    std::vector<QWidget*> inputs;
    QComboBox* conversion = nullptr;
    QComboBox* bitrate = nullptr;
    QComboBox* downmix = nullptr;
    QPushButton* remove = nullptr;
};

class AudioSelect : public VaneList {
    Q_OBJECT
public:
    AudioSelect(KorvaneApp& app, QWidget* parent, Main& main);

    // Shows the one-encoding-per-track warning for the hardware tools.
    void update_settings();
    void add_track();
    void remove_track(int index);
    void set_audio_mode(QRadioButton* button);
    AudioFilters get_settings() const;

    KorvaneApp& app;
    Main& main;
    QRadioButton* passthrough = nullptr;
    QRadioButton* no_audio = nullptr;
    QRadioButton* pattern = nullptr;
    QPushButton* add_button = nullptr;
    QLabel* warning = nullptr;
};

class SubtitleSelect : public QWidget {
    Q_OBJECT
public:
    SubtitleSelect(KorvaneApp& app, QWidget* parent);

    QComboBox* language = nullptr;
    QCheckBox* first_matching = nullptr;
    QCheckBox* burn_in = nullptr;
};

class PrimaryOptions : public QTabWidget {
    Q_OBJECT
public:
    explicit PrimaryOptions(const ordered_json& main_options, QWidget* parent = nullptr);

    QCheckBox* auto_crop = nullptr;
};

class ProfileWindow;

class EncoderOptions : public QTabWidget {
    Q_OBJECT
public:
    EncoderOptions(KorvaneApp& app, ProfileWindow& window);

    void update_settings();

    ProfileWindow& window;
    QLabel* listing = nullptr;
};

class AdvancedTab : public QTabWidget {
    Q_OBJECT
public:
    explicit AdvancedTab(const AdvancedOptions& advanced_settings, QWidget* parent = nullptr);

    void text_update(const AdvancedOptions& advanced_settings);

    QComboBox* color_primaries = nullptr;
    QComboBox* color_transfer = nullptr;
    QComboBox* color_space = nullptr;
    QLabel* listing = nullptr;
};

class ProfileWindow : public QWidget {
    Q_OBJECT
public:
    // The child of `container` (the main window) where there is one; it stays a window of its own.
    ProfileWindow(KorvaneApp& app, Main& main, Container* container);

    void update_settings();
    // Builds, checks and stores the profile; a refused name or an unknown
    // encoder record leaves the window open and the configuration untouched.
    void save();

    KorvaneApp& app;
    Main& main;
    Container* container;
    QLineEdit* profile_name = nullptr;
    QPushButton* create = nullptr;
    AdvancedOptions advanced_options;
    AnySettings encoder;
    ordered_json main_settings;
    QTabWidget* tab_area = nullptr;
    PrimaryOptions* primary_tab = nullptr;
    EncoderOptions* encoder_tab = nullptr;
    AudioSelect* audio_select = nullptr;
    SubtitleSelect* subtitle_select = nullptr;
    AdvancedTab* advanced_tab = nullptr;

protected:
    // However it closes (saved, replaced, or its title bar's button), the
    // frame lets go of it.
    void closeEvent(QCloseEvent* event) override;
};

}  // namespace korvane
