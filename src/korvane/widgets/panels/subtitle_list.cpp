/*
 * Builds and edits the subtitle rows of the current video. A loaded source goes through
 * new_source(), which makes one record per probed stream, asks language_match() whether to keep it
 * and builds a row on top of the record; reload() builds rows from records that already exist.
 * From then on a widget's change signal runs an update method, which writes the record through
 * track() and refreshes the page. The audio records must be filled in first, because the output
 * numbers of subtitles start after the enabled audio tracks.
 */
#include "korvane/widgets/panels/subtitle_list.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPushButton>

#include <algorithm>

#include "korvane/base/language.h"
#include "korvane/base/paths.h"
#include "korvane/models/config.h"
#include "korvane/models/iso639.h"
#include "korvane/probe/stream_tracks.h"
#include "korvane/storage/yaml_bridge.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/combo.h"
#include "korvane/widgets/common/guarded.h"
#include "korvane/widgets/common/least_width.h"
#include "korvane/widgets/common/language_list.h"
#include "korvane/widgets/dialogs.h"
#include "korvane/widgets/main/main_page.h"
#include "korvane/widgets/extraction_threads.h"
#include "korvane/widgets/common/qt_text.h"

namespace korvane {

namespace {

bool flag_on(const FlagMap& flags, std::string_view name) {
    const bool* on = flags.find(name);
    return on && *on;
}

}  // namespace

// ---- one row ------------------------------------------------------------------------------

Subtitle::Subtitle(KorvaneApp& app, SubtitleList* parent, int position, bool enabled)
    : TrackRowOf(app, parent, position, widgets, "Subtitle"), subtitle_list_(parent) {
    const SubtitleTrack& stored = record_or_blank();

    QGridLayout* grid = start_grid();

    const std::string name = stored.long_name.empty() ? t("Subtitle Type") + ":" + stored.subtitle_type : stored.long_name;
    widgets.name = new QLabel(q("  " + name), this);
    if (stored.raw_info) widgets.name->setToolTip(q(dump_yaml(stored.raw_info->json())));
    grid->addWidget(widgets.name, 0, 2);
    grid->setColumnStretch(2, 1);

    // Only text tracks get these widgets. For other types widgets.extract, widgets.loading_label
    // and movie stay null, which is why extract() and extraction_complete() test the button before
    // using them.
    if (stored.subtitle_type == "text") {
        auto* cell = new QHBoxLayout;
        widgets.extract = new QPushButton(q(t("Extract")), this);
        connect(widgets.extract, &QPushButton::clicked, this, [this] { guarded("extract", [this] { extract(); }); });
        widgets.loading_label = new QLabel(this);
        movie = new QMovie(q(loading_movie().string()), QByteArray(), this);
        movie->setScaledSize(QSize(25, 25));
        widgets.loading_label->setMovie(movie);
        widgets.loading_label->hide();
        cell->addWidget(widgets.extract);
        cell->addWidget(widgets.loading_label);
        grid->addLayout(cell, 0, 3);
    }

    auto* dispositions = new QHBoxLayout;
    dispositions->addWidget(new QLabel(q(t("Dispositions")), this));
    dispositions->addWidget(dispositions_button());
    grid->addLayout(dispositions, 0, 4);

    widgets.burn_in = new QCheckBox(q(t("Burn In")), this);
    widgets.burn_in->setToolTip(q(t("Overlay this subtitle track onto the video during conversion.") + "\n\n" +
                                  t("Please make sure seek method is set to exact") + ".\n\n" +
                                  t("Cannot remove afterwards!")));
    widgets.burn_in->setChecked(stored.burn_in);
    grid->addWidget(widgets.burn_in, 0, 5);

    auto* language_cell = new QHBoxLayout;
    language_cell->addWidget(new QLabel(q(t("Language")), this));
    widgets.language = new Combo(this);
    widgets.language->setMaximumWidth(110);
    for (const auto& language : language_list()) widgets.language->addItem(q(language));
    const auto shown = language_list_name(stored.language);
    // A stored language the list cannot name shows as English. The record is not changed by this,
    // because the combo's change signal is not connected yet.
    const int at = widgets.language->findText(q(shown.value_or("English")));
    if (at >= 0) widgets.language->setCurrentIndex(at);
    language_cell->addWidget(widgets.language);
    grid->addLayout(language_cell, 0, 6);

    widgets.enable_check = new QCheckBox(q(t("Preserve")), this);
    widgets.enable_check->setChecked(enabled);
    grid->addWidget(widgets.enable_check, 0, 8);
    show_number();

    // After the initial values, so building is no change.
    connect(widgets.enable_check, &QCheckBox::toggled, this,
            [this] { guarded("update_enable", [this] { update_enable(); }); });
    connect(widgets.burn_in, &QCheckBox::toggled, this,
            [this] { guarded("update_burn_in", [this] { update_burn_in(); }); });
    connect(widgets.language, &QComboBox::currentIndexChanged, this,
            [this] { guarded("update_language", [this] { update_language(); }); });
    // If the signal is emitted from another thread, Qt queues the call, so the widgets are touched
    // only in the row's own thread.
    connect(this, &Subtitle::extract_completed_signal, this,
            [this] { guarded("extraction_complete", [this] { extraction_complete(); }); });

    finish(t("Subtitle Track"), false);
    updating_burn = false;
}

Subtitle::~Subtitle() = default;

std::string Subtitle::language() const { return language_list_code(widgets.language->currentText().toStdString()); }

bool Subtitle::burn_in() const { return widgets.burn_in->isChecked(); }

void Subtitle::update_language() {
    if (SubtitleTrack* record = track()) record->language = language();
    page_update();
}

// Accepts or refuses a change of the burn-in box. A tick is refused when another enabled row is
// already ticked: the box goes back, a message is shown and neither the record nor the page is
// touched.
void Subtitle::update_burn_in() {
    if (updating_burn) return;
    // setChecked(false) below emits toggled at once and re-enters this method; with the flag up
    // the inner call returns at its first line.
    updating_burn = true;
    // Lowers the flag on every way out, so an early return or an exception cannot leave the row
    // deaf to later ticks.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{updating_burn};
    const bool ticked = widgets.burn_in->isChecked();
    if (ticked) {
        for (Subtitle* other : subtitle_list_->subtitle_rows()) {
            if (other == this || !other->enabled() || !other->burn_in()) continue;
            widgets.burn_in->setChecked(false);
            error_message(t("There is an existing burn-in track, only one can be enabled at a time"));
            return;
        }
        // Burn-in needs the exact seek method, as the tooltip says, so fast seeking is switched
        // off here. Clearing the box later does not switch it on again.
        if (list_->main.fast_time()) list_->main.set_fast_time(false);
    }
    if (SubtitleTrack* record = track()) record->burn_in = ticked;
    updating_burn = false;
    page_update();
}

// Hands over record->index, the stream's index in the source, and not the row's own position. The
// button stays hidden while the spinner runs, so a second click cannot start the same extraction
// again.
void Subtitle::extract() {
    const SubtitleTrack* record = track();
    if (!record || !widgets.extract) return;
    if (subtitle_list_->start_extraction) subtitle_list_->start_extraction(app_, list_->main, record->index, *this);
    widgets.extract->hide();
    widgets.loading_label->show();
    movie->start();
}

void Subtitle::extraction_complete() {
    if (!widgets.extract) return;
    movie->stop();
    widgets.loading_label->hide();
    widgets.extract->show();
}

// ---- the list -----------------------------------------------------------------------------

namespace {

// The SRT extraction thread, parented to the main widget (which stops and
// waits for it when it goes) and gone once it has reported its end.
void start_srt_extraction(KorvaneApp& app, MainPage& main, int index, Subtitle& row) {
    auto* thread = new ExtractSubtitleSRT(app, main, index, &row, &Subtitle::extract_completed_signal);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

}  // namespace

SubtitleList::SubtitleList(VideoOptions* container, QWidget* parent, KorvaneApp& app)
    : TrackList(container, parent, app, "Subtitle Tracks", new QHBoxLayout),
      start_extraction(start_srt_extraction) {
    auto* top = static_cast<QHBoxLayout*>(layout()->itemAt(0)->layout());
    auto* header = new QLabel(q(t("Subtitle Tracks")), this);
    header->setFixedHeight(30);
    unselect_all = new AtLeast<QPushButton>(150, Least::Width, q(t("Unselect All")), this);
    preserve_all = new AtLeast<QPushButton>(150, Least::Width, q(t("Preserve All")), this);
    connect(unselect_all, &QPushButton::clicked, this, [this] { guarded("select_all", [this] { select_all(false); }); });
    connect(preserve_all, &QPushButton::clicked, this, [this] { guarded("select_all", [this] { select_all(true); }); });
    top->addWidget(header);
    top->addStretch();
    top->addWidget(unselect_all);
    top->addWidget(preserve_all);
}

// Decides the preselection from the profile. With subtitle_language "eng" as the preferred
// language, streams eng, fra, eng give true, false, true; with subtitle_select_first_matching on
// as well they give true, false, false, because the first hit sets _first_selected. With no
// preferred language asked for, every stream matches, or just the first one. With subtitle_select
// off nothing matches.
bool SubtitleList::language_match(const std::string& language, bool ignore_first) {
    const Profile& profile = app.korvane.config->profile();
    if (!profile.subtitle_select.value_or(false)) return false;
    auto first_match = [&] {
        if (!ignore_first && profile.subtitle_select_first_matching.value_or(false) && _first_selected) return false;
        _first_selected = true;
        return true;
    };
    if (!profile.subtitle_select_preferred_language.value_or(false)) return first_match();
    // A track in a language of its own nobody can name is kept rather than lost.
    if (!iso639::find(language)) return true;
    if (profile.subtitle_language && iso639::same_language(language, *profile.subtitle_language))
        return first_match();
    return false;
}

bool SubtitleList::lang_match(const ordered_json& stream, bool ignore_first) {
    return language_match(stream_tag(stream, "language"), ignore_first);
}

bool SubtitleList::lang_match(const Subtitle& row, bool ignore_first) {
    return language_match(row.language(), ignore_first);
}

void SubtitleList::new_source() {
    remove_all();
    // Cleared before the loop, or a match from the previous source would keep every stream of this
    // one from counting as the first.
    _first_selected = false;
    const auto& video = app.korvane.current_video;
    if (video) {
        video->subtitle_tracks.clear();
        const ordered_json streams = video->streams ? video->streams->get("subtitle", ordered_json::array())
                                                    : ordered_json::array();
        const int audio = static_cast<int>(video->audio_tracks.size());
        for (const auto& stream : streams) {
            if (!stream.is_object()) continue;
            // Counts the records made so far, not the stream entries, so a skipped entry leaves no
            // gap: object, null, object get positions 0 and 1.
            const int position = static_cast<int>(video->subtitle_tracks.size());
            const bool keep = lang_match(stream);
            // The record goes in first, because the row's constructor looks it up by this
            // position.
            video->subtitle_tracks.push_back(subtitle_track_from_stream(stream, position, audio, keep));
            tracks.push_back(new Subtitle(app, this, position, keep));
        }
    }
    const auto rows = subtitle_rows();

    const Config& config = *app.korvane.config;
    if (video && config.profile().subtitle_automatic_burn_in.value_or(false)) {
        Subtitle* default_row = nullptr;
        Subtitle* forced_row = nullptr;
        for (Subtitle* row : rows) {
            const SubtitleTrack* record = row->track();
            if (!record) continue;
            // ignore_first is true because the preselection above may already have set
            // _first_selected, which would reject the matches looked for here. With
            // subtitle_select off no row qualifies, whatever its flags.
            if (!default_row && flag_on(record->dispositions, "default") && lang_match(*row, true)) default_row = row;
            if (!forced_row && flag_on(record->dispositions, "forced") && lang_match(*row, true)) forced_row = row;
        }
        if (!config.disable_automatic_subtitle_burn_in) {
            // A forced track wins over a default one. Ticking the box, rather than writing the
            // record, sends the choice through update_burn_in(), which also turns fast seeking
            // off.
            if (Subtitle* chosen = forced_row ? forced_row : default_row) chosen->widgets.burn_in->setChecked(true);
        }
    }
    _new_source();
}

// Takes "Preserve" from each record's enabled flag, so earlier choices stay and the profile is not
// asked again.
void SubtitleList::reload() {
    remove_all();
    if (const auto& video = app.korvane.current_video)
        for (int position = 0; position < static_cast<int>(video->subtitle_tracks.size()); ++position)
            tracks.push_back(
                new Subtitle(app, this, position, video->subtitle_tracks[static_cast<std::size_t>(position)].enabled));
    _new_source();
}

// A box emits toggled only when its state changes, so just the rows that differ run
// update_enable().
void SubtitleList::select_all(bool select) {
    for (Subtitle* row : subtitle_rows()) row->widgets.enable_check->setChecked(select);
}

// With three audio records of which two are enabled, the first subtitle gets number 3; with no
// video the numbers start at 1.
int SubtitleList::first_outdex() const {
    const auto& video = app.korvane.current_video;
    if (!video) return 1;
    const auto& audio = video->audio_tracks;
    return 1 + static_cast<int>(std::count_if(audio.begin(), audio.end(), [](const auto& a) { return a.enabled; }));
}

void SubtitleList::swap_records(std::size_t a, std::size_t b) {
    if (const auto& video = app.korvane.current_video; video && std::max(a, b) < video->subtitle_tracks.size())
        std::swap(video->subtitle_tracks[a], video->subtitle_tracks[b]);
}

}  // namespace korvane
