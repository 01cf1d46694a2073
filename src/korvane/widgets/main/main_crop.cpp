// The main widget's crop: the four crop fields read and checked against the
// picture, their reset, and the automatic search for black borders with
// FFmpeg's crop detection; and the output naming: the name proposed for a new
// source, the save and folder dialogs.
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include <fmt/format.h>

#include "korvane/base/language.h"
#include "korvane/base/log.h"
#include "korvane/base/output_name.h"
#include "korvane/base/path_texts.h"
#include "korvane/models/config.h"
#include "korvane/models/exceptions.h"
#include "korvane/probe/auto_crop.h"
#include "korvane/probe/vane_tasks.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/exact_text.h"
#include "korvane/widgets/common/qt_text.h"
#include "korvane/widgets/common/style_texts.h"
#include "korvane/widgets/dialog_service.h"
#include "korvane/widgets/main/main_tables.h"
#include "korvane/widgets/main/main_widget.h"
#include "korvane/widgets/progress_bar.h"
#include "tarvik/log.h"
#include "tarvik/log_exception.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

// A field's whole number; none for an empty field or a lone sign.
std::optional<int> whole(const QLineEdit* field) {
    bool ok = false;
    // toInt yields 0 when it fails, so ok is what tells an empty field from a typed 0. Without it
    // a half-typed field would read as an edge that crops nothing.
    const int value = field->text().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// The caption and the message both go through the translation here, so build_crop passes its
// messages untranslated.
void invalid(std::string_view message) { log().warning(t("Invalid Crop") + ": " + t(message)); }

}  // namespace

// ---- reading the crop ----------------------------------------------------------------------

void Main::colour_crop_fields(std::initializer_list<QLineEdit*> fields, const std::string& colour) {
    // An empty colour means the normal text colour: white under the "dark" theme, black under
    // other themes and when there is no config.
    const std::string theme = app.korvane.config ? app.korvane.config->theme : std::string();
    std::string use = colour;
    if (use.empty()) use = tarvik::text::lower_ascii(theme) == "dark" ? "white" : "black";
    std::string sheet = "QLineEdit{color: " + use + ";}";
    // The fixed colour wins over the theme's disabled rule: a disabled field names its own.
    if (const std::string_view disabled = disabled_field_color(theme); !disabled.empty())
        sheet += fmt::format("QLineEdit:disabled{{color: {};}}", disabled);
    // Setting a style sheet replaces the field's earlier one, so the normal and the disabled rule
    // have to travel together in one sheet.
    for (auto* field : fields) field->setStyleSheet(q(sheet));
}

// The result is empty both for no crop and for an unusable one; the log and the red fields tell
// the two apart. With a 1920x1080 picture, top 140 and bottom 140 give a crop 1920 wide and 800
// high.
std::optional<Crop> Main::build_crop() {
    const auto video = app.korvane.current_video;
    if (!initialized || !video) return std::nullopt;
    const CropWidgets& f = widgets.crop;
    const auto top = whole(f.top), bottom = whole(f.bottom), left = whole(f.left), right = whole(f.right);
    // A cleared field or a lone minus sign ends here in the middle of typing. The colours stay as
    // they were, because no edge has been judged yet.
    if (!top || !bottom || !left || !right) {
        log().error("Invalid crop");
        return std::nullopt;
    }
    const int picture_width = video->width(), picture_height = video->height();
    Crop crop{.top = *top, .right = *right, .bottom = *bottom, .left = *left};
    // Width and height are what remains between the edges, so they can come out zero or negative
    // and are checked below before the crop is returned.
    crop.width = picture_width - crop.right - crop.left;
    crop.height = picture_height - crop.bottom - crop.top;
    if (crop.top + crop.left + crop.right + crop.bottom == 0) {
        // Back to no crop: a field left red by an earlier value shows normally again.
        colour_crop_fields({f.top, f.bottom, f.left, f.right});
        return std::nullopt;
    }

    // The first failing test picks the message. In a picture 1080 high, top 600 and bottom 480
    // leave a height of 0, which is refused.
    const char* vertical = crop.top < 0                ? "Top must be positive number"
                           : crop.height <= 0          ? "Total video height must be greater than 0"
                           : crop.height > picture_height ? "Height must be smaller than video height"
                                                       : nullptr;
    // The vertical pair is settled first. When both directions are wrong, the left and right
    // fields are reported once top and bottom are right.
    if (vertical) {
        invalid(vertical);
        colour_crop_fields({f.top, f.bottom}, "red");
        return std::nullopt;
    }
    const char* horizontal = crop.left < 0               ? "Left must be positive number"
                             : crop.width <= 0           ? "Total video width must be greater than 0"
                             : crop.width > picture_width ? "Width must be smaller than video width"
                                                         : nullptr;
    if (horizontal) {
        invalid(horizontal);
        colour_crop_fields({f.left, f.right}, "red");
        return std::nullopt;
    }
    colour_crop_fields({f.top, f.bottom, f.left, f.right});
    return crop;
}

void Main::reset_crop() {
    // Read before any field is written, because the test at the end needs the text from before the
    // reset.
    const QString bottom_before = widgets.crop.bottom->text();
    {
        // The guard covers three of the four fields and ends with this block, so the bottom
        // field's change below can still refresh the page.
        LoadingGuard hold(*this);
        for (auto* field : {widgets.crop.top, widgets.crop.left, widgets.crop.right}) field->setText("0");
    }
    // The bottom field's change refreshes once for all four; when it already
    // read 0 it changes nothing, so the refresh is made here.
    widgets.crop.bottom->setText("0");
    // The comparison is on text: an empty bottom field differs from "0", so its own change signal
    // makes the refresh and none is added here.
    if (bottom_before == "0") page_update();
}

// ---- the automatic crop search ---------------------------------------------------------------

void Main::get_auto_crop() {
    const auto video = app.korvane.current_video;
    if (!input_video || !initialized || loading_video || !video) return;
    Config& config = *app.korvane.config;

    // The moments to sample depend on the duration, the chosen start time and the configured
    // number of points. With no moment to look at, the search ends without a message.
    const std::vector<long long> times =
        auto_crop_times(video->duration.to_double(), start_time(), config.crop_detect_points);
    if (times.empty()) return;

    QCoreApplication::processEvents();
    // These values are read once on this side and copied into the tasks. The result list is
    // captured by reference instead, so it has to outlive the progress window.
    const fs::path source = source_material();
    const int width = video->width(), height = video->height(), track = original_video_track();
    std::vector<CropSample> results;
    std::vector<Task> tasks;
    for (const long long at : times) {
        tasks.push_back({t("Auto Crop - Finding black bars at") + " " + number_to_time(static_cast<double>(at)),
                         [&results, source, width, height, track, at](TaskCall& call) {
                             // The namespace is needed: inside this member the plain name would
                             // find Main's own get_auto_crop, which takes no arguments.
                             korvane::get_auto_crop(call.app.korvane, call.config, source, width, height, track,
                                                    Number(at), results);
                         },
                         {}});
    }
    // The results are read straight after this line without another wait, so the code relies on
    // the constructor running the tasks to their end.
    ProgressBar searching(app, std::move(tasks));

    // This return also protects the line below, which dereferences the smallest crop without a
    // check of its own.
    if (results.empty()) {
        log().warning("Autocrop did not return crop points, please use a ffmpeg version with cropdetect filter");
        return;
    }
    // The names are bound by position: right, bottom, left, top. That is not the order of the
    // fields on screen, so a reordered sample type would silently swap edges here.
    const auto [right, bottom, left, top] = *smallest_crop(results);
    // Height and width are tested separately, and exactly nine tenths still passes. At a height of
    // 1080 the limit is 972: 140 above and below is applied, 490 above and below is ignored.
    if (top + bottom > 0.9 * height || right + left > 0.9 * width) {
        log().warning(fmt::format("{} ({} {}, {} {}, {} {}, {} {}), {}", t("Autocrop tried to crop too much"), t("left"),
                                  left, t("top"), top, t("right"), right, t("bottom"), bottom, t("ignoring")));
        return;
    }
    const QString bottom_text = QString::number(bottom);
    // Compared before the fields are written; afterwards the texts would match and the change
    // would go unseen.
    const bool others_change = widgets.crop.top->text() != QString::number(top) ||
                               widgets.crop.left->text() != QString::number(left) ||
                               widgets.crop.right->text() != QString::number(right);
    {
        LoadingGuard hold(*this);
        widgets.crop.top->setText(QString::number(top));
        widgets.crop.left->setText(QString::number(left));
        widgets.crop.right->setText(QString::number(right));
    }
    // As in the reset: the bottom field's change is the one refresh, made
    // here when only the other fields changed.
    const bool bottom_changes = widgets.crop.bottom->text() != bottom_text;
    widgets.crop.bottom->setText(bottom_text);
    // When the search finds the values already in the fields, nothing refreshes. The reset
    // differs: it refreshes even then.
    if (!bottom_changes && others_change) page_update();
}

void Main::auto_crop_step() {
    // The Auto button calls get_auto_crop directly. This variant stops standard exceptions, so a
    // failed search does not end the sequence it is a step of.
    try {
        get_auto_crop();
    } catch (const std::exception&) {
        // Logged by the progress window; the fields keep their values.
    }
}

// ---- output naming ---------------------------------------------------------------------------

std::pair<std::string, std::string> Main::generate_output_filename() const {
    // Without a source there is no stem to build a name from. save_directory tests for a source
    // before it calls this; save_file leaves the case to its wrapper.
    if (!input_video) throw KorvaneError("No source is loaded to name an output for");
    const Config& config = *app.korvane.config;
    fs::path folder = input_video->parent_path();
    // The setting may hold something other than a path, or an empty path. In both cases the
    // source's own folder stays.
    if (const auto* configured = std::get_if<fs::path>(&config.output_directory); configured && !configured->empty())
        folder = *configured;
    std::string text = folder.string();
    // Callers join folder and name by plain concatenation, so the folder must end in a separator,
    // and one already there is not doubled.
    if (text.empty() || text.back() != static_cast<char>(fs::path::preferred_separator))
        text += static_cast<char>(fs::path::preferred_separator);
    // The stem drops the last extension alone: "film.part1.mkv" gives "film.part1". The returned
    // name has no extension; save_file appends the one chosen in the combo.
    std::string name = generate_output_name(config.output_name_format,
                                            output_name_values(input_video->stem().string(), system_random()));
    return {text, name};
}

void Main::save_file() {
    // The wrapper is built once and shared by later calls, so the widget comes in as an argument
    // and is not captured.
    static const auto wrapped =
        tarvik::log_exception({.log = "korvane", .show_traceback = false, .suppress = true}, "save_file", [](Main* self) {
            const auto [folder, name] = self->generate_output_filename();
            const std::string ext = self->widgets.output_type_combo->currentText().toStdString();
            const auto chosen = dialog_service().choose_paths({.kind = FileRequest::Kind::SaveFile,
                                                               .parent = self,
                                                               .caption = "Save Video As",
                                                               .dir = fs::path(folder + name + ext),
                                                               .filter = "Save File (*.mkv)"});
            // A cancelled dialog leaves folder, name and extension untouched.
            if (chosen.empty() || chosen.front().empty()) return;
            // Made absolute first, so that a bare file name also has a parent folder to show.
            const fs::path file = fs::absolute(chosen.front());
            // The chosen path is split over three controls: "/out/film.mkv" becomes the folder
            // "/out", the name "film" and the extension ".mkv".
            self->widgets.output_directory->setText(
                exact_qstring(without_trailing_separators(file.parent_path().string())));
            self->output_video_path_widget->setText(exact_qstring(file.stem().string()));
            const int at = self->widgets.output_type_combo->findText(q(file.extension().string()));
            // An extension the encoder does not list gives -1, which would clear the combo's
            // selection, so the current extension is kept.
            if (at >= 0) self->widgets.output_type_combo->setCurrentIndex(at);
        });
    wrapped(this);
}

void Main::save_directory() {
    if (!input_video) return;
    const auto chosen = dialog_service().choose_paths({.kind = FileRequest::Kind::ChooseFolder,
                                                       .parent = this,
                                                       .caption = "Save Directory",
                                                       .dir = fs::path(generate_output_filename().first)});
    if (chosen.empty() || chosen.front().empty()) return;
    widgets.output_directory->setText(q(without_trailing_separators(chosen.front().string())));
}

}  // namespace korvane
