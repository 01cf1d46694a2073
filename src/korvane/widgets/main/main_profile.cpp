// The main widget's profile application, switching its controls off and on,
// clearing it when no source is loaded, and the read-outs through which the
// rest of the system takes the current choices from it.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <fmt/format.h>

#include <charconv>

#include "korvane/base/language.h"
#include "korvane/base/log.h"
#include "korvane/encoders/common/plugin.h"
#include "korvane/encoders/common/quoting.h"
#include "korvane/models/config.h"
#include "korvane/probe/time_texts.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/exact_text.h"
#include "korvane/widgets/common/profile_names.h"
#include "korvane/widgets/common/qt_text.h"
#include "korvane/widgets/main/main_tables.h"
#include "korvane/widgets/main/main_widget.h"
#include "korvane/widgets/video_options.h"
#include "tarvik/errors.h"
#include "tarvik/log.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

// Carries the user's choices between the stored profile, the controls and the callers that ask for
// them. Applying a profile writes its values into the controls under a LoadingGuard and ends in a
// single page_update. The read-outs go the other way: they read the controls afresh on each call
// and keep no copy. List positions are translated through the resolutions and flips tables, so a
// combo's order and its table's order have to agree. Clearing stops the previews, resets the
// fields and then switches the controls off.
std::string stripped(const QString& text) { return std::string(tarvik::text::strip(text.toStdString())); }

}  // namespace

// ---- profile application ------------------------------------------------------------------

void Main::set_profile() {
    // While a source is loading, or before the profile list has entries, nothing changes, not even
    // the stored selected profile.
    if (loading_video || !widgets.profile_box || widgets.profile_box->count() == 0) return;
    Config& config = *app.korvane.config;
    config.selected_profile = current_profile_name(*widgets.profile_box);
    try {
        app.config_file.save(config);
    } catch (const std::exception& e) {
        // A failed save is only logged: the selection already stands in memory, so the profile is
        // still applied for this run.
        log().error(fmt::format("Could not save the configuration: {}", e.what()));
    }
    // A copy, so all steps below work from the same values whatever the handlers they trigger do
    // to the configuration.
    const Profile profile = config.profile();

    {
        // Following the encoder refreshes nothing yet: the profile ends in one refresh.
        LoadingGuard hold(*this);
        // findText gives -1 for an encoder that is not listed; the combo then keeps its selection,
        // because setCurrentIndex(-1) would leave it with none.
        const int at = widgets.convert_to->findText(q(profile.encoder));
        if (at >= 0) widgets.convert_to->setCurrentIndex(at);
    }
    // A crop already in the fields is kept. The search runs only when build_crop finds none, and
    // outside both guards.
    if (profile.auto_crop && !build_crop()) auto_crop_step();

    LoadingGuard hold(*this);
    // Only 0 to 3 have a row in the rotation list; a stored 4 or -1 becomes 0, no rotation.
    widgets.rotate->setCurrentIndex(profile.rotate >= 0 && profile.rotate < 4 ? profile.rotate : 0);
    widgets.flip->setCurrentIndex(flip_to_int(profile.vertical_flip, profile.horizontal_flip));
    select_resolution(profile.resolution_method, profile.resolution_custom);
    try {
        // If either call throws KeyError, the rest of this block is skipped and logged, but the
        // check boxes below still take the profile's values.
        video_options->change_conversion(profile.encoder);
        video_options->update_profile();
    } catch (const tarvik::KeyError&) {
        log().error("Profile not set properly as we don't have encoder: " + profile.encoder);
    }
    widgets.remove_hdr->setChecked(profile.remove_hdr);
    widgets.chapters->setChecked(profile.copy_chapters);
    widgets.remove_metadata->setChecked(profile.remove_metadata);
    if (app.korvane.current_video) video_options->new_source();
    // Released by hand, as the guard would otherwise last until after page_update, the one refresh
    // this method ends in.
    hold.release();
    page_update();
}

// Prefers a preset row of the same method, else the method's plain row with the text in the custom
// field. "long edge" with "1920" selects row 7, "1920 LE"; "width" with "1000" has no preset, so
// row 2, "Width", is selected and "1000" written. The method must match too, since 1920 occurs
// under three methods. An unknown method with a pixel text changes nothing.
void Main::select_resolution(std::string_view method, const std::optional<std::string>& custom) {
    auto* combo = widgets.resolution_drop_down;
    auto entry_for = [&](auto&& fits) {
        for (std::size_t i = 0; i < resolutions.size(); ++i)
            if (resolutions[i].method == method && fits(resolutions[i])) return static_cast<int>(i);
        return -1;
    };
    // The row without pixels stands for the method itself; -1 when the method is unknown, which
    // without a pixel text falls back to row 0, "Auto".
    const int method_entry = entry_for([](const Resolution& r) { return !r.pixels; });
    if (!custom || custom->empty()) {
        combo->setCurrentIndex(method_entry >= 0 ? method_entry : 0);
        return;
    }
    // Compared as text, so only the plain decimal form finds a preset; something like "1280:720"
    // goes to the custom field.
    const int preset = entry_for([&](const Resolution& r) { return r.pixels && std::to_string(*r.pixels) == *custom; });
    if (preset >= 0) {
        combo->setCurrentIndex(preset);
    } else if (method_entry >= 0) {
        combo->setCurrentIndex(method_entry);
        // After the selection: it replaces what the resolution handler wrote.
        widgets.resolution_custom->setText(q(*custom));
    }
}

// ---- switching the controls off and on -----------------------------------------------------

namespace {

// Switches the input controls together. The preview, the Convert button and the encoder and
// profile lists are left as they are, so these stay usable without a source. Controls the layout
// has not made yet are null and skipped; those that are not part of MainWidgets follow separately.
void switch_controls(Main& m, bool on) {
    const MainWidgets& w = m.widgets;
    for (const auto& [name, control] : w.items()) {
        if (!control || control == w.preview || control == w.convert_button || control == w.convert_to ||
            control == w.profile_box)
            continue;
        control->setEnabled(on);
    }
    for (auto* button : m.buttons) button->setEnabled(on);
    m.output_path_button->setEnabled(on);
    m.output_video_path_widget->setEnabled(on);
    m.add_profile->setEnabled(on);
}

}  // namespace

void Main::disable_all() { switch_controls(*this, false); }

// Everything goes on first and the exceptions go off afterwards; in the other order
// switch_controls would undo them.
void Main::enable_all() {
    switch_controls(*this, true);
    // The rules of the resolution entry and of the track list still hold.
    const int index = widgets.resolution_drop_down->currentIndex();
    // Leaves the custom field on for rows 1 to 4 only. The test for index <= 0 comes first, which
    // also keeps -1, no selection, from indexing the table.
    if (index <= 0 || resolutions[static_cast<std::size_t>(index)].pixels) widgets.resolution_custom->setDisabled(true);
    if (widgets.video_track->count() <= 1) widgets.video_track->setDisabled(true);
}

// ---- clearing ------------------------------------------------------------------------------

void Main::clear_current_video() {
    // Held until the function returns, over all the resets below.
    LoadingGuard hold(*this);
    // The label shows no picture from here on: a preview still running is
    // dropped, and no key stands for the shown picture any more.
    stop_previews();
    last_thumb_hash.clear();
    app.korvane.current_video.reset();
    input_video.reset();
    source_video_path_widget->clear();
    output_video_path_widget->clear();
    widgets.output_directory->setText("");
    output_path_button->setDisabled(true);
    output_video_path_widget->setDisabled(true);
    widgets.video_track->clear();
    widgets.preview->setPixmap(QPixmap());
    // A QLabel shows either a picture or a text, so the text set last is what remains.
    widgets.preview->setText(q(t("No Video File")));
    widgets.flip->setCurrentIndex(0);
    widgets.rotate->setCurrentIndex(0);
    for (auto* field : {widgets.crop.top, widgets.crop.bottom, widgets.crop.left, widgets.crop.right})
        field->setText("0");
    widgets.start_time->setText("0:00:00");
    widgets.end_time->setText("0:00:00");
    video_options->clear_tracks();
    disable_all();
}

// ---- read-outs -----------------------------------------------------------------------------

std::shared_ptr<const EncoderPlugin> Main::current_encoder() const {
    // The encoder recorded in the loaded video's settings wins over the one in the combo, which
    // counts only when there is no such record or its name is not registered. The result can be
    // null, and callers have to test for it.
    const auto& encoders = app.korvane.encoders;
    if (!encoders || encoders->empty()) return nullptr;
    if (const auto& video = app.korvane.current_video)
        if (const auto& record = video->video_settings.video_encoder_settings)
            if (auto it = encoders->find(record->name); it != encoders->end()) return it->second;
    if (auto it = encoders->find(convert_to()); it != encoders->end()) return it->second;
    return nullptr;
}

// Before the combo exists this is the first key of the encoders map, or an empty text without
// encoders. The stripped text serves as a lookup key in current_encoder.
std::string Main::convert_to() const {
    if (!widgets.convert_to) {
        const auto& encoders = app.korvane.encoders;
        return encoders && !encoders->empty() ? encoders->begin()->first : std::string();
    }
    return stripped(widgets.convert_to->currentText());
}

bool Main::remove_hdr() const { return widgets.remove_hdr && widgets.remove_hdr->isChecked(); }

// Compares the entry's text, so "fast" must stay the same word here, in set_fast_time and in the
// list.
bool Main::fast_time() const { return widgets.fast_time && widgets.fast_time->currentText() == "fast"; }

void Main::set_fast_time(bool fast) {
    if (widgets.fast_time) widgets.fast_time->setCurrentText(fast ? "fast" : "exact");
}

bool Main::remove_metadata() const { return widgets.remove_metadata && widgets.remove_metadata->isChecked(); }

bool Main::copy_chapters() const { return widgets.chapters && widgets.chapters->isChecked(); }

double Main::start_time() const {
    return widgets.start_time ? time_to_number(widgets.start_time->text().toStdString()) : 0;
}

double Main::end_time() const { return widgets.end_time ? time_to_number(widgets.end_time->text().toStdString()) : 0; }

// The inverse of flip_to_int: index 2 gives {false, true}. No selection, -1, counts as no flip.
std::pair<bool, bool> Main::get_flips() const {
    const int index = widgets.flip ? widgets.flip->currentIndex() : 0;
    if (index < 0 || index >= static_cast<int>(flips.size())) return {false, false};
    const Flip& f = flips[static_cast<std::size_t>(index)];
    return {f.vertical, f.horizontal};
}

// A preset reports its method just as the plain row does: "1920 LE" gives "long edge", and the
// pixels come from resolution_custom.
std::string Main::resolution_method() const {
    const int index = widgets.resolution_drop_down ? widgets.resolution_drop_down->currentIndex() : 0;
    if (index < 0 || index >= static_cast<int>(resolutions.size())) return "auto";
    return std::string(resolutions[static_cast<std::size_t>(index)].method);
}

// A preset's pixels win over whatever the field holds. Otherwise the field's text is returned
// unstripped, and a blank one counts as none.
std::optional<std::string> Main::resolution_custom() const {
    const int index = widgets.resolution_drop_down ? widgets.resolution_drop_down->currentIndex() : 0;
    if (index >= 0 && index < static_cast<int>(resolutions.size()))
        if (const auto& pixels = resolutions[static_cast<std::size_t>(index)].pixels) return std::to_string(*pixels);
    if (!widgets.resolution_custom) return std::nullopt;
    const std::string text = widgets.resolution_custom->text().toStdString();
    if (tarvik::text::strip(text).empty()) return std::nullopt;
    return text;
}

int Main::original_video_track() const {
    if (!app.korvane.current_video || !widgets.video_track || widgets.video_track->count() == 0) return 0;
    const std::string text = widgets.video_track->currentText().toStdString();
    // Takes what stands before the first colon: "2: hevc" gives "2". Without a colon the whole
    // text is tried.
    const std::string number(tarvik::text::strip(text.substr(0, text.find(':'))));
    int index = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), index);
    // from_chars stops at the first non-digit without an error, so the end is checked as well:
    // "2a" is refused, as is a number too large for int.
    if (number.empty() || ec != std::errc() || end != number.data() + number.size()) {
        log().error(fmt::format("Could not get original_video_track: no stream number in '{}'", text));
        return 0;
    }
    return index;
}

std::string Main::output_video() const {
    // Byte for byte: a source's name need not be UTF-8, and the proposed output keeps it.
    const std::string folder = widgets.output_directory ? exact_bytes(widgets.output_directory->text()) : "";
    const std::string name = output_video_path_widget ? exact_bytes(output_video_path_widget->text()) : "";
    const std::string ext = widgets.output_type_combo->currentText().toStdString();
    // The extension is appended, not replaced, so dots in the name survive: "a.b" with ".mkv"
    // gives "a.b.mkv". An empty name still yields a path, which is why encoding_checks tests the
    // name itself.
    return clean_file_string(fs::path(folder) / (name + ext));
}

void Main::select_encoder(int position) {
    if (widgets.convert_to) widgets.convert_to->setCurrentIndex(position);
}

}  // namespace korvane
