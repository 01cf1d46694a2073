/*
 * Shows a track's disposition flags as two check boxes and one exclusive radio group, and writes
 * them back when Set is clicked. The widgets hold the pending choice, and nothing reaches the
 * track's flag map until set_dispositions runs. The map is not kept as a member: get_track finds
 * it anew through the row, so the row's position at that moment decides the entry. Once
 * release_and_close has cleared the row pointer, reads and writes find no track.
 */
#include "korvane/widgets/windows/disposition.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "korvane/base/language.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/guarded.h"
#include "korvane/widgets/common/least_width.h"
#include "korvane/widgets/common/qt_text.h"
#include "korvane/widgets/common/track_row.h"

namespace korvane {

namespace {

// A name missing from the map counts as off, just like one stored as false.
bool flag_set(const FlagMap& flags, std::string_view name) {
    const bool* on = flags.find(name);
    return on && *on;
}

}  // namespace

Disposition::Disposition(KorvaneApp& app, TrackRowLink& parent, std::string track_name, int track_index, bool audio)
    : QWidget(nullptr), app_(app), parent_(&parent), track_name_(std::move(track_name)), track_index_(track_index),
      audio_(audio) {
    // Named by its track, as the audio-conversion dialog is; wide enough for that title.
    setWindowTitle(q(track_name_));
    keep_least_size(*this, {std::max(200, title_width(*this)), 0});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(q(track_name_), this));

    default_box = new QCheckBox(q(t("Default")), this);
    forced_box = new QCheckBox(q(t("Forced")), this);
    const FlagMap* flags = get_track();
    default_box->setChecked(flags && flag_set(*flags, "default"));
    forced_box->setChecked(flags && flag_set(*flags, "forced"));
    layout->addWidget(default_box);
    layout->addWidget(forced_box);

    auto* separator = new QWidget(this);
    separator->setFixedHeight(2);
    separator->setStyleSheet("background-color: #ccc; margin: auto 0; padding: auto 0;");
    layout->addWidget(separator);

    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    no_extra = new QRadioButton(q(t("No Extra")), this);
    no_extra->setChecked(true);
    group_->addButton(no_extra);
    layout->addWidget(no_extra);
    for (std::string_view name : extra_flags()) {
        auto* button = new QRadioButton(q(t(name)), this);
        group_->addButton(button);
        layout->addWidget(button);
        extras.emplace(std::string(name), button);
    }
    // Comes after the loop because the choice is looked up in extras; without a track, No Extra
    // stays checked.
    if (flags) select_extras_from(*flags);

    auto* set = new QPushButton(q(t("Set")), this);
    connect(set, &QPushButton::clicked, this, [this] { guarded("set_dispositions", [this] { set_dispositions(); }); });
    layout->addWidget(set);

    parent_->page_update();
}

std::span<const std::string_view> Disposition::extra_flags() const {
    if (audio_) return audio_disposition_options;
    return subtitle_disposition_options;
}

FlagMap* Disposition::get_track() {
    const auto& video = app_.korvane.current_video;
    if (!video || !parent_) return nullptr;
    const int at = parent_->track_position();
    if (at < 0) return nullptr;
    if (audio_) {
        // A position past the end means the track is gone: with two audio tracks, 1 yields the
        // second track's flags and 2 yields nullptr.
        if (at >= static_cast<int>(video->audio_tracks.size())) return nullptr;
        return &video->audio_tracks[static_cast<std::size_t>(at)].dispositions;
    }
    if (at >= static_cast<int>(video->subtitle_tracks.size())) return nullptr;
    return &video->subtitle_tracks[static_cast<std::size_t>(at)].dispositions;
}

// Starting from No Extra clears an earlier choice when no listed flag is set; the exclusive group
// unchecks the other buttons.
void Disposition::select_extras_from(const FlagMap& flags) {
    // In the map's order, so the last set flag that has a button is the one chosen.
    QRadioButton* chosen = no_extra;
    for (const auto& [name, on] : flags)
        if (on)
            if (auto it = extras.find(name); it != extras.end()) chosen = it->second;
    chosen->setChecked(true);
}

void Disposition::showEvent(QShowEvent* event) {
    // A radio choice that was not confirmed with Set is dropped here when the dialog is shown
    // again.
    if (!event->spontaneous())
        if (const FlagMap* flags = get_track()) select_extras_from(*flags);
    QWidget::showEvent(event);
}

void Disposition::set_dispositions() {
    if (FlagMap* flags = get_track()) {
        (*flags)["forced"] = forced_box->isChecked();
        (*flags)["default"] = default_box->isChecked();
        // The constructor made a button for each of these names, so find succeeds; a name added to
        // only one side would break this. Unchosen flags are written as false, and No Extra turns
        // them all off.
        for (std::string_view name : extra_flags()) (*flags)[std::string(name)] = extras.find(name)->second->isChecked();
    }
    if (parent_) parent_->page_update();
    hide();
}

// Clearing the pointer first keeps a later Set or show from reaching a row that is being
// destroyed.
bool Disposition::release_and_close() {
    parent_ = nullptr;
    return QWidget::close();
}

}  // namespace korvane
