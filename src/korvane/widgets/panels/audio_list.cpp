/*
 * Shows the current video's audio tracks as a list of editable rows and keeps each row tied to a
 * record in the video's audio_tracks by its position in that vector. Rows are built from records,
 * so a record is appended before its row is created, and edits flow back from a row through
 * page_update. The list fills the records from the probed streams, from a profile's filters or
 * from what is already stored, and it duplicates, removes and swaps them. Original tracks can be
 * switched off but not deleted, while copies can be deleted and have no switch.
 */
#include "korvane/widgets/panels/audio_list.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

#include "korvane/base/language.h"
#include "korvane/encoders/common/plugin.h"
#include "korvane/probe/stream_tracks.h"
#include "korvane/storage/yaml_bridge.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/combo.h"
#include "korvane/widgets/common/guarded.h"
#include "korvane/widgets/common/language_list.h"
#include "korvane/widgets/common/qt_text.h"
#include "korvane/widgets/dialogs.h"
#include "korvane/widgets/main/main_page.h"
#include "korvane/widgets/windows/audio_conversion.h"

namespace korvane {

namespace {

// Always the first entry of the language box, so index 0 means that no language is chosen.
constexpr const char* no_language = "No Language Set";

}  // namespace

// ---- one row ------------------------------------------------------------------------------

Audio::Audio(KorvaneApp& app, AudioList* parent, int position, bool disabled_dup)
    : TrackRowOf(app, parent, position, widgets, "Audio"), audio_list_(parent) {
    const AudioTrack& stored = record_or_blank();
    // Decides which controls the row gets: an original has the Enabled box and the duplicate
    // button, a copy has the delete button. Code that walks the rows therefore tests these
    // pointers for null before using them.
    copy_ = !stored.original;

    QGridLayout* grid = start_grid();
    show_number();

    widgets.track_info = new QLabel(q(stored.friendly_info), this);
    widgets.track_info->setFixedWidth(350);
    if (stored.raw_info) widgets.track_info->setToolTip(q(dump_yaml(stored.raw_info->json())));
    grid->addWidget(widgets.track_info, 0, 2);

    auto* title_row = new QHBoxLayout;
    widgets.title_label = new QLabel(q(t("Title") + ": "), this);
    widgets.title = new QLineEdit(q(stored.title), this);
    widgets.title->setFixedWidth(150);
    title_row->addWidget(widgets.title_label);
    title_row->addWidget(widgets.title);
    // The caption stays beside its field; what the column has over goes after them.
    title_row->addStretch();
    grid->addLayout(title_row, 0, 3);

    grid->addWidget(dispositions_button(), 0, 4);

    widgets.conversion = new QPushButton(q(t("Conversion")), this);
    connect(widgets.conversion, &QPushButton::clicked, this,
            [this] { guarded("show_conversions", [this] { show_conversions(); }); });
    grid->addWidget(widgets.conversion, 0, 5);

    widgets.language = new Combo(this);
    widgets.language->setMaximumWidth(150);
    widgets.language->addItem(no_language);
    for (const auto& name : language_list()) widgets.language->addItem(q(name));
    if (const auto name = language_list_name(stored.language)) {
        const int at = widgets.language->findText(q(*name));
        // Position 0 is the "no language" entry and -1 means not found; in both cases the box
        // stays on its first entry.
        if (at > 0) widgets.language->setCurrentIndex(at);
    }
    grid->addWidget(widgets.language, 0, 6);

    if (!copy_) {
        widgets.enable_check = new QCheckBox(q(t("Enabled")), this);
        widgets.enable_check->setChecked(stored.enabled);
        connect(widgets.enable_check, &QCheckBox::toggled, this,
                [this] { guarded("update_enable", [this] { update_enable(); }); });
        grid->addWidget(widgets.enable_check, 0, 7);
        widgets.dup_button = icon_button("rezu-copy");
        connect(widgets.dup_button, &QPushButton::clicked, this, [this] { guarded("dup_me", [this] { dup_me(); }); });
        grid->addWidget(widgets.dup_button, 0, 8);
        // Hidden as well as disabled when the encoder takes original tracks only; allow_duplicate
        // brings the button back after a change of encoder.
        if (disabled_dup) {
            widgets.dup_button->hide();
            widgets.dup_button->setDisabled(true);
        }
    } else {
        // Fills the column where originals have their Enabled box, so the last button lines up
        // across both kinds of row.
        auto* spacer = new QWidget(this);
        spacer->setFixedWidth(63);
        grid->addWidget(spacer, 0, 7);
        widgets.delete_button = icon_button("black-x");
        connect(widgets.delete_button, &QPushButton::clicked, this,
                [this] { guarded("del_me", [this] { del_me(); }); });
        grid->addWidget(widgets.delete_button, 0, 8);
    }

    // After the initial values, so building is no change.
    connect(widgets.title, &QLineEdit::textChanged, this, [this] { guarded("page_update", [this] { page_update(); }); });
    connect(widgets.language, &QComboBox::currentIndexChanged, this,
            [this] { guarded("page_update", [this] { page_update(); }); });

    // The dialog runs the change handler once, which writes the title and the
    // language into the record; the row is still loading, so nothing refreshes.
    finish(t("Audio Track"), true);
}

Audio::~Audio() = default;

std::string Audio::title() const { return widgets.title->text().toStdString(); }

std::string Audio::language() const {
    // Catches both the first entry and an empty selection (-1), so the "no language" text is never
    // looked up as a language name.
    if (widgets.language->currentIndex() <= 0) return {};
    return language_list_code(widgets.language->currentText().toStdString());
}

void Audio::update_look() {
    const AudioTrack* record = track();
    const bool converted = record && !record->conversion_codec.empty();
    widgets.conversion->setText(q(converted ? t("Conversion") + ": " + record->conversion_codec : t("Conversion")));
    widgets.conversion->setStyleSheet(converted ? marked_button : "");
    TrackRowOf::update_look();
}

void Audio::page_update() {
    if (AudioTrack* record = track()) {
        record->title = title();
        record->language = language();
    }
    TrackRowOf::page_update();
}

// Absent or empty values leave the stored ones alone, so this can set a conversion but not clear
// one. With conversion "aac" and no bitrate, the codec becomes "aac" and the earlier bitrate
// stays. The closing page_update also writes the title and language back.
void Audio::update_track(const std::optional<std::string>& conversion, const std::optional<std::string>& bitrate,
                         const std::optional<std::string>& downmix) {
    if (AudioTrack* record = track()) {
        if (conversion && !conversion->empty()) record->conversion_codec = *conversion;
        if (bitrate && !bitrate->empty()) record->conversion_bitrate = *bitrate;
        if (downmix && !downmix->empty()) record->downmix = *downmix;
    }
    page_update();
}

void Audio::dup_me() { audio_list_->duplicate(*this); }

void Audio::del_me() { audio_list_->remove(*this); }

void Audio::show_conversions() {
    // At most one conversion dialog exists per row; the old one is closed before its owner pointer
    // is replaced.
    if (conversion_widget) conversion_widget->close();
    std::vector<std::string> encoders = app_.korvane.audio_encoders.value_or(std::vector<std::string>{});
    // The dialog receives a function that finds the record, not a pointer to it, because adding or
    // erasing tracks can move the records in memory. Without a known encoder list it gets an empty
    // one.
    conversion_widget = std::make_unique<AudioConversion>(
        app_, index, std::move(encoders), [this] { page_update(); }, [this] { return track(); });
    conversion_widget->show();
}

void Audio::allow_duplicate(bool allowed) {
    if (!widgets.dup_button) return;
    widgets.dup_button->setEnabled(allowed);
    widgets.dup_button->setVisible(allowed);
}

void Audio::closeEvent(QCloseEvent* event) {
    if (conversion_widget) conversion_widget->close();
    TrackRowOf::closeEvent(event);
}

// ---- the list -----------------------------------------------------------------------------

AudioList::AudioList(VideoOptions* container, QWidget* parent, KorvaneApp& app)
    : TrackList(container, parent, app, "Audio Tracks") {}

// True when the chosen encoder accepts original audio tracks only. Encoders not loaded, an unknown
// name or a null entry all give false, which leaves duplicating allowed.
bool AudioList::hardware_tool() const {
    const auto& encoders = app.korvane.encoders;
    if (!encoders) return false;
    const auto it = encoders->find(main.convert_to());
    return it != encoders->end() && it->second && it->second->original_audio_tracks_only;
}

// The record at this position must already be in audio_tracks, since the row reads its initial
// values from it while being built.
Audio* AudioList::add_row(int position) {
    auto* row = new Audio(app, this, position, hardware_tool());
    tracks.push_back(row);
    return row;
}

// Discards all rows and records, copies and edits included, and starts again from the probed
// streams. Without a video the list ends up empty.
void AudioList::new_source() {
    remove_all();
    const auto& video = app.korvane.current_video;
    if (video) {
        video->audio_tracks.clear();
        const ordered_json streams = video->streams ? video->streams->get("audio", ordered_json::array())
                                                    : ordered_json::array();
        for (const auto& stream : streams) {
            if (!stream.is_object()) continue;
            // Counts accepted streams, not entries of the array: if the second of three entries is
            // not an object, the other two get positions 0 and 1, matching their places in
            // audio_tracks.
            const int position = static_cast<int>(video->audio_tracks.size());
            video->audio_tracks.push_back(audio_track_from_stream(stream, position));
            add_row(position);
        }
    }
    _new_source();
}

// Copies have no Enabled box and are passed over. Setting the box fires its toggled signal only
// when the state changes, and that signal runs update_enable.
void AudioList::enable_all() {
    for (Audio* row : audio_rows())
        if (row->widgets.enable_check) row->widgets.enable_check->setChecked(true);
}

void AudioList::disable_all() {
    for (Audio* row : audio_rows())
        if (row->widgets.enable_check) row->widgets.enable_check->setChecked(false);
}

// Profiles without audio filters switch every original on and keep the present rows. Otherwise the
// list is rebuilt, so copies from an earlier profile don't pile up, everything is switched off,
// and only the picked tracks are enabled. With og_only set, no copies are made.
void AudioList::apply_profile_settings(const Profile& profile, const ordered_json& original_tracks, bool og_only) {
    if (std::holds_alternative<std::monostate>(profile.audio_filters)) {
        enable_all();
        return;
    }
    new_source();
    disable_all();
    const auto& video = app.korvane.current_video;
    if (!video) return;

    const auto picks = apply_audio_filters(profile.audio_filters, original_tracks);
    // A bool in place of a filter list suppresses the question below, whatever its value.
    const bool none_wanted = std::holds_alternative<bool>(profile.audio_filters);
    if (picks.empty()) {
        // Asked only when filters exist but matched nothing and there is a row to enable. A dialog
        // closed without an answer counts as no.
        if (!none_wanted && !tracks.empty() &&
            yes_no_message(t("No audio tracks matched for this profile, enable first track?"), "No Audio Match")
                .value_or(false)) {
            auto* first_row = audio_rows().front();
            if (first_row->widgets.enable_check) first_row->widgets.enable_check->setChecked(true);
        }
        return;
    }

    // Stream indexes already given to their original row. The first pick of a stream configures
    // that row and each later pick becomes a copy: picks for streams 1, 1, 2 configure originals 1
    // and 2 and append one copy of 1.
    std::vector<long long> configured;
    for (const auto& [stream, rule] : picks) {
        const long long stream_index = stream.get<long long>("index", -1);
        if (std::find(configured.begin(), configured.end(), stream_index) == configured.end()) {
            configured.push_back(stream_index);
            for (Audio* row : audio_rows()) {
                const AudioTrack* record = row->track();
                // Copies carry the same stream index as their original, so the original flag is
                // what singles out the right row.
                if (!record || !record->original || record->index != stream_index) continue;
                if (row->widgets.enable_check) row->widgets.enable_check->setChecked(true);
                row->update_track(rule.conversion, rule.bitrate, rule.downmix);
                break;
            }
            continue;
        }
        if (og_only) continue;
        AudioTrack copy = audio_track_from_stream(stream.json(), static_cast<int>(video->audio_tracks.size()));
        copy.enabled = true;
        copy.original = false;
        copy.downmix = rule.downmix;
        copy.conversion_codec = rule.conversion.value_or("");
        copy.conversion_bitrate = rule.bitrate;
        video->audio_tracks.push_back(std::move(copy));
        add_row(static_cast<int>(video->audio_tracks.size()) - 1);
    }
    // Runs again because copies may have been appended since new_source finished the list.
    _new_source();
}

// Called for a change of encoder, it shows or hides the duplicate button on originals. Existing
// copies are not removed; however many there are, the user gets a single message after the loop.
void AudioList::allowed_formats() {
    const bool refused = hardware_tool();
    bool copies = false;
    for (Audio* row : audio_rows()) {
        if (row->is_copy()) {
            copies = copies || refused;
            continue;
        }
        row->allow_duplicate(!refused);
    }
    if (copies) error_message(t("This encoder does not support duplicating audio tracks, please remove copied tracks!"));
}

// Rebuilds the rows from the stored records without reading the streams again, so copies, titles
// and conversions survive, unlike in new_source.
void AudioList::reload() {
    remove_all();
    if (const auto& video = app.korvane.current_video)
        for (int position = 0; position < static_cast<int>(video->audio_tracks.size()); ++position) add_row(position);
    _new_source();
}

void AudioList::duplicate(Audio& row) {
    const auto& video = app.korvane.current_video;
    const AudioTrack* record = row.track();
    if (!video || !record) return;
    // Copied by value first, because push_back may reallocate the vector and invalidate a pointer
    // into it. The copy inherits the title, language and conversion.
    AudioTrack copy = *record;
    copy.original = false;
    copy.outdex = static_cast<int>(video->audio_tracks.size()) + 1;
    video->audio_tracks.push_back(std::move(copy));
    add_row(static_cast<int>(video->audio_tracks.size()) - 1);
    reorder(true);
}

void AudioList::remove(Audio& row) {
    const auto& video = app.korvane.current_video;
    const int at = row.index;
    // The range check also covers a row already marked -1, which would otherwise erase before the
    // first element.
    if (video && at >= 0 && at < static_cast<int>(video->audio_tracks.size()))
        video->audio_tracks.erase(video->audio_tracks.begin() + at);
    // Its record is gone: the dialogs the row closes on its way out find none.
    row.index = -1;
    if (!take_out(&row)) return;
    // The later rows move up with their records.
    rebind();
    // With four tracks, removing position 1 slides records 2 and 3 down to 1 and 2; rebind must
    // come first so that reordering works on matching rows and records.
    reorder();
}

void AudioList::swap_records(std::size_t a, std::size_t b) {
    // Testing the larger position covers both: with three records, swapping 2 and 3 does nothing.
    // Only the records trade places here, not the rows.
    if (const auto& video = app.korvane.current_video; video && std::max(a, b) < video->audio_tracks.size())
        std::swap(video->audio_tracks[a], video->audio_tracks[b]);
}

}  // namespace korvane
