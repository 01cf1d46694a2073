/*
 * Edits the conversion settings of one audio track in a small form. The constructor fills the
 * lists from the track's record, or from a blank one when there is none, and connects list changes
 * to set_aq and codec_changed. No pointer to the record is kept: save looks it up again, since
 * rows can move while the dialog is open. List positions carry meaning: entry 0 of the codec and
 * layout lists stands for none, while quality positions 0 to 9 are the stored step and 10 selects
 * the bitrate field.
 */
#include "korvane/widgets/windows/audio_conversion.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "korvane/base/language.h"
#include "korvane/encoders/common/audio.h"
#include "korvane/models/json_text.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/combo.h"
#include "korvane/widgets/common/guarded.h"
#include "korvane/widgets/common/least_width.h"
#include "korvane/widgets/common/qt_text.h"
#include "korvane/widgets/dialogs.h"
#include "tarvik/log.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

namespace {

// The position of an item is the value stored as conversion_aq, so the items may be reworded but
// not reordered, and the bitrate item has to stay at custom_bitrate_position.
std::vector<std::string> quality_items() {
    return {"0 - " + t("Near Lossless"), "1", "2 - " + t("High Quality"), "3", "4 - " + t("Medium Quality"), "5",
            "6 " + t("Low Quality"),     "7", "8",                         "9", t("Custom Bitrate")};
}

// The layout the source stream names, or the guess for its channel count.
std::string proposed_layout(const AudioTrack& track) {
    // A named layout wins. One that is absent, empty or not a string falls back to the channel
    // count, so 6 channels give "5.1"; a count outside 1 to 8, or no stream information at all,
    // ends as "stereo".
    if (track.raw_info) {
        const auto& stream = track.raw_info->json();
        if (auto layout = stream.find("channel_layout"); layout != stream.end() && layout->is_string() &&
                                                         !layout->get_ref<const std::string&>().empty())
            return layout->get<std::string>();
        if (const auto channels = whole_field(stream, "channels")) {
            const int count = static_cast<int>(*channels);
            for (const auto& [n, name] : back_channel_list)
                if (n == count) {
                    tarvik::logging::get_logger("korvane").warning("Channel layout not found for " + track.title +
                                                                   ", guessing " + std::string(name));
                    return std::string(name);
                }
        }
    }
    return "stereo";
}

}  // namespace

AudioConversion::AudioConversion(KorvaneApp& app, int track_index, std::vector<std::string> encoders,
                                 std::function<void()> audio_track_update, std::function<AudioTrack*()> track)
    : QWidget(nullptr), app_(app), track_index_(track_index), callback_(std::move(audio_track_update)),
      track_(std::move(track)) {
    setWindowTitle(q(t("Audio Conversion for Track") + " " + std::to_string(track_index)));
    keep_least_size(*this, {400, 0});
    const AudioTrack* current = record();
    const AudioTrack blank{};
    // Both choices are named objects, so this refers to the record without copying it, and `blank`
    // lives as long as the constructor needs it.
    const AudioTrack& stored = current ? *current : blank;

    codec = new Combo(this);
    codec->addItem(q(t("None")));
    // Sorts the constructor's own copy, leaving the caller's list alone. "None" is already in the
    // list box, so it stays first whatever the names are.
    std::sort(encoders.begin(), encoders.end());
    for (const auto& name : encoders) codec->addItem(q(name));
    if (!stored.conversion_codec.empty()) {
        const int at = codec->findText(q(stored.conversion_codec));
        // findText gives -1 for a codec that is not offered; "None" then stays selected, and
        // saving in that state clears the stored codec.
        if (at > 0) codec->setCurrentIndex(at);
    }

    quality = new Combo(this);
    quality->setMinimumWidth(100);
    for (const auto& item : quality_items()) quality->addItem(q(item));
    bitrate = new QLineEdit(this);
    bitrate->setFixedWidth(50);
    bitrate->setValidator(new QDoubleValidator(bitrate));
    // Connected first, so the initial choice sets the bitrate field's state.
    connect(quality, &QComboBox::currentIndexChanged, this, [this] { guarded("set_aq", [this] { set_aq(); }); });
    // Filling the list has already selected position 0. Going to -1 first makes the choice below a
    // real change even for step 0; otherwise no signal would come, set_aq would not run and the
    // bitrate field would stay enabled.
    quality->setCurrentIndex(-1);
    if (stored.conversion_aq) {
        // A stored step wins over a stored bitrate. Clamping turns 12 into 9 and -1 into 0, so an
        // odd value cannot select the custom bitrate position.
        quality->setCurrentIndex(std::clamp(*stored.conversion_aq, 0, 9));
    } else if (stored.conversion_bitrate && !stored.conversion_bitrate->empty()) {
        quality->setCurrentIndex(custom_bitrate_position);
        bitrate->setText(q(*stored.conversion_bitrate));
    } else if (codec->currentText() == "libopus") {
        quality->setCurrentIndex(custom_bitrate_position);
    } else {
        quality->setCurrentIndex(3);
    }
    // Connected only now because codec_changed uses the quality list, which did not exist yet when
    // the stored codec was selected above.
    connect(codec, &QComboBox::currentIndexChanged, this,
            [this] { guarded("codec_changed", [this] { codec_changed(); }); });

    layout_list = new Combo(this);
    layout_list->addItem(q(t("None")));
    for (const auto& entry : channel_list) layout_list->addItem(q(entry.name));
    auto select_layout = [this](const std::string& name) {
        const int at = layout_list->findText(q(name));
        layout_list->setCurrentIndex(at > 0 ? at : 0);
    };
    // The proposal comes first so that a stored downmix can replace it. A stored name missing from
    // the list selects "None", not the proposal. As save writes whatever is selected, a proposal
    // left untouched becomes the track's downmix.
    select_layout(proposed_layout(stored));
    if (stored.downmix && !stored.downmix->empty()) select_layout(*stored.downmix);

    auto* layout = new QVBoxLayout(this);
    auto* codec_row = new QHBoxLayout;
    codec_row->addWidget(new QLabel(q(t("Codec")), this));
    codec_row->addWidget(codec, 1);
    layout->addLayout(codec_row);

    auto* quality_row = new QHBoxLayout;
    quality_row->addWidget(new QLabel(q(t("Audio Quality")), this));
    quality_row->addWidget(quality, 1);
    quality_row->addWidget(new QLabel(q(t("Bitrate")), this));
    quality_row->addWidget(bitrate);
    quality_row->addWidget(new QLabel("kb/s", this));
    layout->addLayout(quality_row);

    auto* layout_row = new QHBoxLayout;
    layout_row->addWidget(new QLabel(q(t("Channel Layout")), this));
    layout_row->addWidget(layout_list, 1);
    layout->addLayout(layout_row);

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(q(t("Cancel")), this);
    auto* save_button = new QPushButton(q(t("Save")), this);
    connect(cancel, &QPushButton::clicked, this, [this] { QWidget::close(); });
    connect(save_button, &QPushButton::clicked, this, [this] { guarded("save", [this] { save(); }); });
    buttons->addWidget(cancel);
    buttons->addWidget(save_button);
    layout->addLayout(buttons);
}

// Looked up at each call, so the pointer is meant for immediate use. The `track` function's answer
// is taken as it is, null included; without that function, a closed video or an index past the end
// of its tracks gives null.
AudioTrack* AudioConversion::record() {
    if (track_) return track_();
    const auto& video = app_.korvane.current_video;
    if (!video || track_index_ < 0 || track_index_ >= static_cast<int>(video->audio_tracks.size())) return nullptr;
    return &video->audio_tracks[static_cast<std::size_t>(track_index_)];
}

// Disabling the field keeps its text, so a typed bitrate is back when the user returns to the
// custom position.
void AudioConversion::set_aq() { bitrate->setEnabled(quality->currentIndex() == custom_bitrate_position); }

// Selecting the custom position also runs set_aq through the list's signal, which enables the
// bitrate field. Leaving "libopus" unlocks the quality list but keeps the custom position
// selected.
void AudioConversion::codec_changed() {
    if (codec->currentText() == "libopus") {
        quality->setCurrentIndex(custom_bitrate_position);
        quality->setEnabled(false);
    } else {
        quality->setEnabled(true);
    }
}

void AudioConversion::save() {
    const bool custom = quality->currentIndex() == custom_bitrate_position;
    const std::string typed = std::string(tarvik::text::strip(bitrate->text().toStdString()));
    // Checked before anything is written, so a refusal leaves both the record and the open dialog
    // as they were.
    if (custom && typed.empty()) {
        error_message(t("Please enter a bitrate in kb/s for Custom Bitrate, or choose an audio quality") + ".", {},
                      false, t("Audio Conversion"));
        return;
    }
    if (AudioTrack* track = record()) {
        track->conversion_codec = codec->currentIndex() <= 0 ? std::string() : codec->currentText().toStdString();
        // Leaves just one of step and bitrate set. The constructor looks at the step first, so an
        // old step left beside a new bitrate would hide that bitrate at the next opening.
        if (!custom) {
            track->conversion_aq = quality->currentIndex();
            track->conversion_bitrate.reset();
        } else {
            track->conversion_bitrate = bitrate->text().toStdString();
            track->conversion_aq.reset();
        }
        if (layout_list->currentIndex() <= 0) track->downmix.reset();
        else track->downmix = layout_list->currentText().toStdString();
    }
    // Called after the record is written, so the handler sees the new values; it also runs when no
    // record was found.
    if (callback_) callback_();
    QWidget::close();
}

}  // namespace korvane
