/*
 * Builds the window that puts together a new profile and stores it. The constructor copies the
 * main window's switches and advanced options, then builds one tab per group of settings. Some
 * tabs list those values as text, others hold choices made here. update_settings() takes in the
 * loaded video's encoder settings and the advanced options again. save() reads the tabs back: it
 * checks the name, fills a Profile, and then changes the configuration, writes the file and
 * selects the new name in the main window.
 */
#include "korvane/widgets/windows/profile_window.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>

#include "korvane/base/language.h"
#include "korvane/base/log.h"
#include "korvane/encoders/common/audio.h"
#include "korvane/encoders/common/plugin.h"
#include "korvane/models/config.h"
#include "korvane/models/ffmpeg_settings.h"
#include "korvane/probe/vane.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/combo.h"
#include "korvane/widgets/common/elided.h"
#include "korvane/widgets/common/guarded.h"
#include "korvane/widgets/common/language_list.h"
#include "korvane/widgets/common/least_width.h"
#include "korvane/widgets/common/profile_names.h"
#include "korvane/widgets/common/qt_text.h"
#include "korvane/widgets/container.h"
#include "korvane/widgets/dialogs.h"
#include "korvane/widgets/main/main_widget.h"
#include "korvane/widgets/panels/advanced_panel.h"
#include "korvane/widgets/video_options.h"
#include "tarvik/log.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

namespace {

// Empty when no configuration is loaded, so the comparisons with "dark" and "rezu" fail and the
// plain styling is used. Lower-cased so that "Dark" matches as well.
std::string lower_theme_of(const KorvaneApp& app) {
    return app.korvane.config ? tarvik::text::lower_ascii(app.korvane.config->theme) : std::string();
}

// Built on the first call and kept, so the texts stay in the language active at that time.
// AudioProfile::get_settings() turns the position into a MatchType by adding 1, so the order must
// follow the enum: "First", at position 1, becomes value 2.
const std::vector<std::string>& match_types() {
    static const std::vector<std::string> v = {t("All"), t("First"), t("Last")};
    return v;
}
// The position does two jobs: it picks the widget in AudioProfile::inputs and, plus 1, gives the
// MatchItem value. A new entry needs the same place here, in `inputs` and in the enum.
const std::vector<std::string>& match_items() {
    static const std::vector<std::string> v = {t("All"), t("Title"), t("Track Number"), t("Language"), t("Channels")};
    return v;
}
// Steps of 32 from "32k" to "992k", 31 entries. The text itself is what a rule stores.
const std::vector<std::string>& audio_bitrates() {
    static const std::vector<std::string> v = [] {
        std::vector<std::string> out;
        for (int k = 32; k <= 992; k += 32) out.push_back(std::to_string(k) + "k");
        return out;
    }();
    return v;
}
// The position is the channel count a rule stores: "6 | 5.1" stands at position 6 and gives "6",
// "none | unknown" gives "0". Inserting or moving an entry would shift the counts.
const std::vector<std::string> channel_choices = {"none | unknown", "mono", "stereo", "3 | 2.1", "4", "5",
                                                  "6 | 5.1", "7", "8 | 7.1", "9", "10"};

// The parent owns the box. The items go in before the measuring, since the box's least width
// depends on their texts.
QComboBox* combo(QWidget* parent, const std::vector<std::string>& items) {
    auto* box = new Combo(parent);
    for (const auto& item : items) box->addItem(q(item));
    // Measured in the font its window's style sheet gives it: a combo keeps a
    // least size reckoned before a font change.
    box->ensurePolished();
    // The pop-up a little wider than the box, so long names show whole.
    box->view()->setMinimumWidth(box->minimumSizeHint().width() + 50);
    return box;
}

// The text set on it must be HTML, which listing_html() makes. The user can mark and copy it but
// not edit it.
QLabel* listing_label(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The pre element keeps the blanks that line up the values, which HTML would otherwise fold into
// one. The listing is escaped before the element is put around it, so a value with angle brackets
// shows as text and is not read as a tag.
QString listing_html(const ordered_json& fields) {
    return "<pre>" + q(listing_text(fields)).toHtmlEscaped() + "</pre>";
}

// A null gives an empty text, so its line shows just the name. Strings are taken out with get()
// because dump() would put quotes around them; numbers, arrays and objects come out as compact
// JSON.
std::string listing_value_text(const ordered_json& value) {
    if (value.is_null()) return "";
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    return value.dump();
}

}  // namespace

// Names are padded but not cut: "rotate" gets 24 blanks before the separating one, while a name
// over 30 characters pushes its value to the right. An empty object gives an empty text.
std::string listing_text(const ordered_json& fields) {
    std::string out;
    for (const auto& [name, value] : fields.items()) out += fmt::format("{:<30} {}\n", name, listing_value_text(value));
    return out;
}

// ---- one audio rule --------------------------------------------------------------------------

AudioProfile::AudioProfile(AudioSelect& parent_list, KorvaneApp& app, Main& main, QWidget* parent, int index)
    : QTabWidget(parent), parent_list(parent_list), index(index) {
    (void)app;
    setFixedHeight(120);
    auto* grid = new QGridLayout(this);
    match_type = combo(this, match_types());
    match_item = combo(this, match_items());
    auto* all = new QLineEdit("*", this);
    all->setDisabled(true);
    auto* title = new QLineEdit(this);
    title->setPlaceholderText(q(t("contains")));
    std::vector<std::string> numbers;
    // Item 0 reads "1", so for track numbers the text counts and not the position; get_settings()
    // reads it that way.
    for (int n = 1; n <= 23; ++n) numbers.push_back(std::to_string(n));
    auto* track = combo(this, numbers);
    auto* language = combo(this, language_list());
    language->setCurrentText("English");
    auto* channels = combo(this, channel_choices);
    // Same order as match_items(), whose position is the index here. get_settings() also casts the
    // entries back by position: 1 is a line edit, 2 to 4 are combos.
    inputs = {all, title, track, language, channels};
    remove = new QPushButton("X", this);

    grid->addWidget(new QLabel(q(t("Match")), this), 0, 0);
    grid->addWidget(match_type, 0, 1);
    grid->addWidget(new QLabel(q(t("Select By")), this), 0, 2);
    grid->addWidget(match_item, 0, 3);
    // The inputs share one grid cell and start hidden; update_combos() shows the one that applies.
    for (QWidget* input : inputs) {
        grid->addWidget(input, 0, 4);
        input->hide();
    }
    grid->addWidget(remove, 0, 5);

    // Position 0 means no conversion; update_conversion() and get_settings() test the position,
    // not the text. Without the video options this is the sole entry, so the rule can only pass
    // its tracks through.
    std::vector<std::string> conversions = {"None | Passthrough"};
    if (main.video_options)
        for (const auto& format : main.video_options->audio_formats()) conversions.push_back(format);
    conversion = combo(this, conversions);
    bitrate = combo(this, audio_bitrates());
    // Position 0 again stands for nothing chosen. Its text is translated, so get_settings() goes
    // by the position.
    std::vector<std::string> layouts = {t("No Downmix")};
    for (const auto& layout : channel_list) layouts.emplace_back(layout.name);
    downmix = combo(this, layouts);
    grid->addWidget(new QLabel(q(t("Conversion")), this), 1, 0);
    grid->addWidget(conversion, 1, 1);
    grid->addWidget(new QLabel(q(t("Bitrate")), this), 1, 2);
    grid->addWidget(bitrate, 1, 3);
    grid->addWidget(downmix, 1, 4);

    connect(match_item, &QComboBox::currentIndexChanged, this, [this] { update_combos(); });
    connect(match_type, &QComboBox::currentIndexChanged, this, [this] { update_combos(); });
    connect(conversion, &QComboBox::currentIndexChanged, this, [this] { update_conversion(); });
    // `this->` is needed in the inner call: the plain names would mean the constructor's
    // parameters, which the lambda does not capture. It also reads the index at the time of the
    // click, so the renumbering in AudioSelect::remove_track() takes effect.
    connect(remove, &QPushButton::clicked, this,
            [this] { guarded("remove_track", [this] { this->parent_list.remove_track(this->index); }); });
    // The signals fire on a change, not for the state a combo starts in, so the first state is set
    // by hand. Otherwise no input would show, and bitrate and downmix would be open for
    // passthrough.
    update_combos();
    update_conversion();
}

// Hides the inputs first, so that two never share the cell. A combo without a selection has
// position -1, which is taken as 0, the fixed "*" field.
void AudioProfile::update_combos() {
    for (QWidget* input : inputs) input->hide();
    inputs[static_cast<std::size_t>(std::max(0, match_item->currentIndex()))]->show();
}

// The values chosen earlier stay in the disabled boxes and are there again once a conversion is
// picked.
void AudioProfile::update_conversion() {
    const bool passthrough = conversion->currentIndex() == 0;
    bitrate->setDisabled(passthrough);
    downmix->setDisabled(passthrough);
}

// Reads the rule from the widgets without changing them. The enums count from 1 and the combos
// from 0, hence the added 1: "Language" at position 3 becomes MatchItem value 4.
AudioMatch AudioProfile::get_settings() const {
    AudioMatch match;
    match.match_type = static_cast<MatchType>(match_type->currentIndex() + 1);
    match.match_item = static_cast<MatchItem>(match_item->currentIndex() + 1);
    switch (match.match_item) {
        case MatchItem::ALL: match.match_input = "*"; break;
        // The cast relies on the order of `inputs` set in the constructor. The typed text is taken
        // as it stands, even when empty.
        case MatchItem::TITLE: match.match_input = s(static_cast<QLineEdit*>(inputs[1])->text()); break;
        case MatchItem::TRACK: match.match_input = s(static_cast<QComboBox*>(inputs[2])->currentText()); break;
        case MatchItem::LANGUAGE:
            // The combo shows language names, while the rule keeps the code that belongs to the
            // name.
            match.match_input = language_list_code(s(static_cast<QComboBox*>(inputs[3])->currentText()));
            break;
        case MatchItem::CHANNELS:
            match.match_input = std::to_string(static_cast<QComboBox*>(inputs[4])->currentIndex());
            break;
    }
    // Position 0 leaves the conversion unset, and likewise the downmix below. The bitrate is
    // stored in either case.
    if (conversion->currentIndex() > 0) match.conversion = s(conversion->currentText());
    match.bitrate = s(bitrate->currentText());
    if (downmix->currentIndex() > 0) match.downmix = s(downmix->currentText());
    return match;
}

// ---- the Audio tab ---------------------------------------------------------------------------

AudioSelect::AudioSelect(KorvaneApp& app, QWidget* parent, Main& main)
    : VaneList(app.korvane, parent, "Audio Select"), app(app), main(main) {
    auto* modes = new QVBoxLayout();
    passthrough = new QRadioButton(q(t("Passthrough All")), this);
    no_audio = new QRadioButton(q(t("Don't Select Any Audio")), this);
    pattern = new QRadioButton(q(t("Pattern Match")), this);
    auto* group = new QButtonGroup(this);
    for (QRadioButton* b : {passthrough, no_audio, pattern}) {
        group->addButton(b);
        modes->addWidget(b);
    }
    // Checked from code, which buttonClicked does not report, so set_audio_mode() is not run for
    // it. The constructor's last lines set the matching disabled state by hand.
    passthrough->setChecked(true);
    add_button = new QPushButton(q("  " + t("Add Pattern Match") + "  "), this);
    if (lower_theme_of(app) == "rezu") add_button->setStyleSheet("border-radius: 10px;");
    auto* row = new QHBoxLayout();
    row->addLayout(modes);
    row->addWidget(add_button);
    row->addStretch();
    // Under the header, above the scroll list.
    if (auto* outer = qobject_cast<QBoxLayout*>(layout())) outer->insertLayout(1, row);
    warning = new QLabel(q(t("Zemrik's encoders will only match one encoding per track")), this);
    warning->hide();
    if (auto* outer = qobject_cast<QBoxLayout*>(layout())) outer->addWidget(warning);

    // The cast holds because only radio buttons are added to the group.
    connect(group, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) {
        guarded("set_audio_mode", [&] { set_audio_mode(static_cast<QRadioButton*>(b)); });
    });
    connect(add_button, &QPushButton::clicked, this, [this] { guarded("add_track", [this] { add_track(); }); });
    _new_source();
    // The state set_audio_mode() gives for a mode other than the pattern match; it has to agree
    // with the button checked above.
    scroll_area->setDisabled(true);
    add_button->setDisabled(true);
}

// Without a current encoder the warning stays hidden.
void AudioSelect::update_settings() {
    const auto plugin = main.current_encoder();
    warning->setVisible(plugin && plugin->original_audio_tracks_only);
}

// The new row's index is the count before it is added, which is its position in `tracks`.
// remove_track() keeps the two equal afterwards.
void AudioSelect::add_track() {
    auto* row = new AudioProfile(*this, app, main, inner_widget, static_cast<int>(tracks.size()));
    tracks.push_back(row);
    inner_layout->addWidget(row);
    // The rows take the list's width: the list, and so the window, stays
    // wide enough for a row's controls and their texts. (A row is a tab
    // widget used as a frame, whose own least size leaves out its layout.)
    row->ensurePolished();  // measured in its style sheet's font
    const QMargins around = inner_layout->contentsMargins();
    // The rows' widget is 3 pixels narrower than the list (VaneList), and the
    // scroll bar takes its width from what shows.
    const int width = row->layout()->totalMinimumSize().width() + around.left() + around.right() + 3 +
                      2 * scroll_area->frameWidth() + scroll_area->verticalScrollBar()->sizeHint().width();
    // The least width only grows: a narrower row, or the removal of the widest, leaves the list as
    // wide as it was.
    scroll_area->setMinimumWidth(std::max(scroll_area->minimumWidth(), width));
    reorder(true, 126);
}

// An index out of range is ignored. The remaining rows are renumbered without the one that goes,
// so each index keeps naming its own row: of rows 0, 1 and 2 with 1 removed, the last becomes 1.
void AudioSelect::remove_track(int index) {
    if (index < 0 || index >= static_cast<int>(tracks.size())) return;
    ListRow* row = tracks[static_cast<std::size_t>(index)];
    int n = 0;
    for (ListRow* other : tracks)
        if (other != row) static_cast<AudioProfile*>(other)->index = n++;
    // Qualified because this class's remove_track(int) hides the base class's function of the same
    // name.
    VaneList::remove_track(row);
    reorder(true, 126);
}

// Rules already added are kept when another mode is chosen, just greyed out. get_settings() leaves
// them out then, and they count again once the pattern match is chosen.
void AudioSelect::set_audio_mode(QRadioButton* button) {
    const bool rules = button == pattern;
    scroll_area->setEnabled(rules);
    add_button->setEnabled(rules);
}

// One variant with three shapes: monostate for passing all tracks, false for taking none, and a
// list with the rules in the order of the rows. A pattern match without rows gives an empty list,
// which is a different value from the other two.
AudioFilters AudioSelect::get_settings() const {
    if (passthrough->isChecked()) return std::monostate{};
    if (no_audio->isChecked()) return false;
    std::vector<AudioMatch> rules;
    for (ListRow* row : tracks) rules.push_back(static_cast<AudioProfile*>(row)->get_settings());
    return rules;
}

// ---- the other tabs --------------------------------------------------------------------------

SubtitleSelect::SubtitleSelect(KorvaneApp&, QWidget* parent) : QWidget(parent) {
    // Separators take positions of their own in the combo: "All" is 0, "None" is 2 and the first
    // language is 4. save() goes by the shown text, so it does not depend on these numbers.
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(q(t("Subtitle select language")), this), 0, 0);
    // Some language names are longer than the combo: cut short, whole in the tooltip.
    language = new ElidedCombo(250, this);
    language->addItem(q(t("All")));
    language->insertSeparator(1);
    language->addItem(q(t("None")));
    language->insertSeparator(3);
    for (const auto& name : language_list()) language->addItem(q(name));
    language->setFixedWidth(250);
    language->setCurrentIndex(0);
    grid->addWidget(language, 0, 1);
    first_matching = new QCheckBox(q(t("Only select first matching Subtitle Track")), this);
    burn_in = new QCheckBox(q(t("Auto Burn-in first forced or default subtitle track")), this);
    grid->addWidget(first_matching, 1, 0, 1, 2);
    grid->addWidget(burn_in, 2, 0, 1, 2);
    grid->setRowStretch(3, 1);
}

// The listing shows the values as they are at this moment. Nothing refreshes it later, unlike the
// listings of the encoder and advanced tabs.
PrimaryOptions::PrimaryOptions(const ordered_json& main_options, QWidget* parent) : QTabWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    auto_crop = new QCheckBox(q(t("Auto Crop")), this);
    layout->addWidget(auto_crop);
    layout->addStretch();
    auto* listing = listing_label(this);
    listing->setText(listing_html(main_options));
    layout->addWidget(listing);
    layout->addStretch();
}

// Built without a parent; addTab() gives it one. The window's encoder record has to be set before,
// since the constructor lists it right away.
EncoderOptions::EncoderOptions(KorvaneApp&, ProfileWindow& window) : QTabWidget(nullptr), window(window) {
    auto* layout = new QVBoxLayout(this);
    listing = listing_label(this);
    layout->addWidget(listing);
    layout->addStretch();
    update_settings();
}

// Without a record the listing is that of an empty object, so the tab is blank.
void EncoderOptions::update_settings() {
    listing->setText(listing_html(window.encoder ? window.encoder->dump() : ordered_json::object()));
}

// The options passed in feed the listing. The three colour combos start at "Unspecified" whatever
// the options hold, and save() takes the colour tags from the combos.
AdvancedTab::AdvancedTab(const AdvancedOptions& advanced_settings, QWidget* parent) : QTabWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    // Adds a caption and a combo as one line of the tab and returns the combo. `auto names` lets
    // the name tables differ in type. "Unspecified" takes position 0, so the first real name is at
    // 1, which save() relies on.
    auto colours = [&](const char* caption, auto names) {
        auto* row = new QHBoxLayout();
        row->addWidget(new QLabel(q(t(caption)), this));
        auto* box = new Combo(this);
        box->addItem(q(t("Unspecified")));
        for (auto name : names) box->addItem(q(std::string(name)));
        row->addWidget(box);
        layout->addLayout(row);
        return box;
    };
    color_primaries = colours("Color Primaries", ffmpeg_valid_color_primaries);
    color_transfer = colours("Color Transfer", ffmpeg_valid_color_transfers);
    color_space = colours("Color Space", ffmpeg_valid_color_space);
    layout->addStretch();
    listing = listing_label(this);
    layout->addWidget(listing);
    layout->addStretch();
    text_update(advanced_settings);
}

// Works on a JSON copy, so erasing a field changes what is shown and not the options. The colour
// fields are left out because this tab has combos for them. Erasing a name that is absent does
// nothing.
void AdvancedTab::text_update(const AdvancedOptions& advanced_settings) {
    ordered_json fields = records::dump(advanced_settings);
    for (const char* hidden :
         {"color_primaries", "color_transfer", "color_space", "denoise_type_index", "denoise_strength_index"})
        fields.erase(hidden);
    listing->setText(listing_html(fields));
}

// ---- the window ------------------------------------------------------------------------------

ProfileWindow::ProfileWindow(KorvaneApp& app, Main& main, Container* container)
    : QWidget(container, Qt::Window), app(app), main(main), container(container) {
    // The order in this constructor matters: advanced_options, encoder and main_settings are
    // filled before the tabs, whose constructors read them, and update_settings() comes last
    // because it calls into the tabs.
    setWindowTitle(q(t("New Profile")));
    keep_least_size(*this, {500, 600});
    const std::string theme = lower_theme_of(app);

    auto* grid = new QGridLayout(this);
    auto* name_label = new QLabel(q(t("Profile Name")), this);
    name_label->setFixedHeight(40);
    grid->addWidget(name_label, 0, 0);
    profile_name = new QLineEdit(this);
    profile_name->setFixedWidth(300);
    if (theme == "rezu") profile_name->setStyleSheet("background-color: #707070; border-radius: 10px; color: black");
    grid->addWidget(profile_name, 0, 1, 1, 2, Qt::AlignHCenter);
    // At most 150 wide, or as wide as a longer translation needs.
    create = new AtLeast<QPushButton>(0, Least::Grow, q(t("Create Profile")), this);
    create->setSizePolicy(QSizePolicy::Maximum, create->sizePolicy().verticalPolicy());
    create->setFixedHeight(60);
    if (theme == "dark" || theme == "rezu")
        create->setStyleSheet(
            "QPushButton{ padding: 0 10px; font-size: 14px; background-color: #4f4f4f; border: none; "
            "border-radius: 10px; color: white; } QPushButton:hover{ background-color: #6b6b6b; }");
    else create->setStyleSheet("QPushButton{ padding: 0 10px; font-size: 14px;  }");
    grid->addWidget(create, 0, 3);
    connect(create, &QPushButton::clicked, this, [this] { guarded("save", [this] { save(); }); });

    if (main.video_options && main.video_options->advanced) advanced_options = main.video_options->advanced->get_settings();
    // Used until a loaded video brings encoder settings of its own, so save() has a record to read
    // even with no video.
    x265Settings fallback;
    fallback.crf = 18;
    encoder = fallback;
    const auto flips = main.get_flips();
    // A snapshot of the main window's switches, which update_settings() does not renew. The output
    // type is listed from here, but save() reads its combo afresh. A missing rotate combo counts
    // as 0, and no custom resolution becomes a JSON null.
    main_settings = {{"fast_seek", main.fast_time()},
                     {"rotate", main.widgets.rotate ? main.widgets.rotate->currentIndex() : 0},
                     {"vertical_flip", flips.first},
                     {"horizontal_flip", flips.second},
                     {"copy_chapters", main.copy_chapters()},
                     {"remove_metadata", main.remove_metadata()},
                     {"remove_hdr", main.remove_hdr()},
                     {"resolution_method", main.resolution_method()},
                     {"resolution_custom", main.resolution_custom() ? ordered_json(*main.resolution_custom())
                                                                    : ordered_json()},
                     {"output_type", s(main.widgets.output_type_combo->currentText())}};

    // At least 500 wide, wider where a page needs it (an explicit least
    // width would stand in for the pages' own).
    tab_area = new AtLeast<QTabWidget>(500, Least::Grow, this);
    audio_select = new AudioSelect(app, tab_area, main);
    subtitle_select = new SubtitleSelect(app, tab_area);
    advanced_tab = new AdvancedTab(advanced_options, tab_area);
    primary_tab = new PrimaryOptions(main_settings, tab_area);
    encoder_tab = new EncoderOptions(app, *this);
    tab_area->addTab(primary_tab, "Primary Settings");
    tab_area->addTab(encoder_tab, "Video");
    tab_area->addTab(audio_select, "Audio");
    tab_area->addTab(subtitle_select, "Subtitles");
    tab_area->addTab(advanced_tab, "Advanced Options");
    grid->addWidget(tab_area, 1, 0, 1, 4);
    grid->setColumnStretch(2, 1);
    update_settings();
}

// The encoder record is replaced only when the loaded video has one, so `encoder` never becomes
// empty here. Without an advanced panel the options held so far stay. The members are set before
// the tabs are told, since the encoder tab reads its record from this window.
void ProfileWindow::update_settings() {
    if (const auto& video = app.korvane.current_video; video && video->video_settings.video_encoder_settings)
        encoder = video->video_settings.video_encoder_settings;
    encoder_tab->update_settings();
    audio_select->update_settings();
    if (main.video_options && main.video_options->advanced) advanced_options = main.video_options->advanced->get_settings();
    advanced_tab->text_update(advanced_options);
}

void ProfileWindow::save() {
    Config& config = *app.korvane.config;
    // Stripped before both checks, so "  Film " is compared and stored as "Film", and a name of
    // blanks counts as empty.
    const std::string name(tarvik::text::strip(s(profile_name->text())));
    if (name.empty()) {
        error_message(t("Please provide a profile name"));
        return;
    }
    // Profiles are keyed by name, so storing under a taken name would replace the older profile.
    if (config.profiles.find(name) != config.profiles.end()) {
        error_message(t("Profile") + " " + name + " " + t("already exists"));
        return;
    }
    Profile profile;
    // The current layout: an older version number would make the loader
    // upgrade the profile and drop its audio rules.
    profile.profile_version = 2;

    // "All" and "None" are compared in their translated form, just as they were added to the
    // combo. Both leave the preferred language flag off and set "en"; they differ in
    // subtitle_select. Any other entry is a language name: it turns both flags on and stores its
    // code.
    const QString language = subtitle_select->language->currentText();
    if (language == q(t("All"))) {
        profile.subtitle_select = true;
        profile.subtitle_select_preferred_language = false;
        profile.subtitle_language = "en";
    } else if (language == q(t("None"))) {
        profile.subtitle_select = false;
        profile.subtitle_select_preferred_language = false;
        profile.subtitle_language = "en";
    } else {
        profile.subtitle_select = true;
        profile.subtitle_select_preferred_language = true;
        profile.subtitle_language = language_list_code(s(language));
    }
    // Position 0 is "Unspecified" and -1 is no selection; both leave the tag unset.
    auto colour = [](QComboBox* box) -> std::optional<std::string> {
        if (box->currentIndex() <= 0) return std::nullopt;
        return s(box->currentText());
    };
    // Set before advanced_options is copied into the profile further down, or the choices would be
    // missing there.
    advanced_options.color_primaries = colour(advanced_tab->color_primaries);
    advanced_options.color_transfer = colour(advanced_tab->color_transfer);
    advanced_options.color_space = colour(advanced_tab->color_space);

    profile.auto_crop = primary_tab->auto_crop->isChecked();
    // The types asked for here must match what the constructor put into main_settings; get()
    // throws on a mismatch.
    profile.fast_seek = main_settings["fast_seek"].get<bool>();
    profile.rotate = main_settings["rotate"].get<int>();
    profile.vertical_flip = main_settings["vertical_flip"].get<bool>();
    profile.horizontal_flip = main_settings["horizontal_flip"].get<bool>();
    profile.copy_chapters = main_settings["copy_chapters"].get<bool>();
    profile.remove_metadata = main_settings["remove_metadata"].get<bool>();
    profile.remove_hdr = main_settings["remove_hdr"].get<bool>();
    profile.resolution_method = main_settings["resolution_method"].get<std::string>();
    // The null that stands for no custom resolution is skipped, which leaves the profile's field
    // at its default.
    if (main_settings["resolution_custom"].is_string())
        profile.resolution_custom = main_settings["resolution_custom"].get<std::string>();
    profile.audio_filters = audio_select->get_settings();
    profile.output_type = s(main.widgets.output_type_combo->currentText());
    profile.subtitle_select_first_matching = subtitle_select->first_matching->isChecked();
    profile.subtitle_automatic_burn_in = subtitle_select->burn_in->isChecked();
    // The encoder's name and its settings come from the same record, so they agree. set_settings()
    // returns false for a record type it does not know, and that check comes before the first
    // write to the configuration.
    profile.encoder = encoder->name;
    profile.advanced_options = advanced_options;
    if (!profile.set_settings(*encoder)) {
        log().error(fmt::format("Profile cannot be saved! Unknown encoder type {}.", encoder->record_name()));
        return;
    }

    // Memory first, then the file: the configuration handed to the save already holds the new
    // profile and its selection.
    config.profiles[name] = profile;
    config.selected_profile = name;
    app.config_file.save(config);

    // The main window may have no profile box. The name goes into the box before it is selected
    // there.
    if (QComboBox* box = main.widgets.profile_box) {
        add_profile_name(*box, name);
        select_profile_name(*box, name);
    }
    close();
}

// `container` is null when the window was built without one. It is told before the base class
// handles the event.
void ProfileWindow::closeEvent(QCloseEvent* event) {
    if (container) container->drop_profile_window();
    QWidget::closeEvent(event);
}

}  // namespace korvane
