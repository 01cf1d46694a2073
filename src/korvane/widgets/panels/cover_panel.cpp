/*
 * Keeps the choice of cover pictures in two columns of controls and turns it into the current
 * video's attachment records. new_source notes which covers the source offers and ticks their
 * boxes; after that, path edits go through show_file and the large covers' box changes through
 * passthrough_check, and both refresh the main page. update_cover_settings asks get_attachment
 * about each kind in turn, and there a ticked source cover wins over the user's own file. The
 * checkbox handlers obey handlers_attached_, but the path fields' handlers do not, so clearing or
 * setting a path in code still runs show_file.
 */
#include "korvane/widgets/panels/cover_panel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "korvane/base/language.h"
#include "korvane/models/config.h"
#include "korvane/models/json_text.h"
#include "korvane/widgets/application.h"
#include "korvane/widgets/common/guarded.h"
#include "korvane/widgets/common/qt_text.h"
#include "korvane/widgets/common/style_texts.h"
#include "korvane/widgets/dialog_service.h"
#include "korvane/widgets/link_addresses.h"
#include "korvane/widgets/main/main_page.h"
#include "korvane/widgets/video_options.h"
#include "tarvik/log.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

constexpr int preview_size = 230;

// An existing regular file named .jpg, .jpeg or .png in any case.
bool usable_picture(const fs::path& file) {
    const std::string extension = tarvik::text::lower_ascii(file.extension().string());
    if (extension != ".jpg" && extension != ".jpeg" && extension != ".png") return false;
    // With the error code overload, a path that cannot be examined counts as not usable instead of
    // throwing, which matters because half-typed paths arrive here.
    std::error_code ec;
    return fs::is_regular_file(file, ec);
}

// The longer side becomes 230 and the other follows, so a 1000 by 1500 picture is shown at 153 by
// 230. Smaller pictures are enlarged the same way.
QPixmap fitted(const QPixmap& picture) {
    return picture.scaled(preview_size, preview_size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The number of the first cover: covers follow every real output stream
// (the video, the enabled audio tracks, the copied subtitle tracks), as the
// command builder numbers them; a dropped or burned-in track takes none.
int first_cover_outdex(const Video& video) {
    // Starts at 1 for the video stream. With two enabled audio tracks, one copied subtitle and one
    // burned in, the result is 1 + 2 + 1 = 4: streams 0 to 3 are taken and the first cover is
    // number 4.
    int streams = 1;
    for (const auto& track : video.audio_tracks) streams += track.enabled ? 1 : 0;
    for (const auto& track : video.subtitle_tracks) streams += track.enabled && !track.burn_in ? 1 : 0;
    return streams;
}

}  // namespace

CoverPanel::CoverPanel(VideoOptions* container, QWidget* parent, KorvaneApp& app)
    : QWidget(parent), main(container->main), app_(app) {
    // Both columns must be built before the connections below, which use their widgets.
    build_column(poster, "Poster Cover", "Copy Cover", "Copy Small Cover (no preview)");
    build_column(landscape, "Landscape Cover", "Copy Landscape Cover", "Copy Small Landscape Cover  (no preview)");

    connect(poster.path, &QLineEdit::textChanged, this, [this] { guarded("update_cover", [this] { update_cover(); }); });
    connect(landscape.path, &QLineEdit::textChanged, this,
            [this] { guarded("update_landscape_cover", [this] { update_landscape_cover(); }); });
    connect(poster.browse, &QPushButton::clicked, this, [this] { guarded("select_cover", [this] { select_cover(); }); });
    connect(landscape.browse, &QPushButton::clicked, this,
            [this] { guarded("select_landscape_cover", [this] { select_landscape_cover(); }); });
    connect(poster.copy, &QCheckBox::toggled, this,
            [this] { guarded("cover_passthrough_check", [this] { cover_passthrough_check(); }); });
    connect(landscape.copy, &QCheckBox::toggled, this,
            [this] { guarded("cover_land_passthrough_check", [this] { cover_land_passthrough_check(); }); });
    connect(poster.copy_small, &QCheckBox::toggled, this,
            [this] { guarded("small_cover_passthrough_check", [this] { small_cover_passthrough_check(); }); });
    connect(landscape.copy_small, &QCheckBox::toggled, this, [this] {
        guarded("small_cover_land_passthrough_check", [this] { small_cover_land_passthrough_check(); });
    });

    auto* grid = new QGridLayout(this);
    int column_number = 0;
    for (Column* column : {&poster, &landscape}) {
        auto* box = new QVBoxLayout;
        box->addWidget(column->title);
        box->addWidget(column->copy);
        box->addWidget(column->copy_small);
        box->addWidget(column->preview);
        auto* path_row = new QHBoxLayout;
        path_row->addWidget(column->path);
        path_row->addWidget(column->browse);
        box->addLayout(path_row);
        box->addStretch();
        grid->addLayout(box, 0, column_number++);
    }
    // Only where the build has a guide to link to.
    if (const std::string& guide = addresses::project_pages().cover_guide; !guide.empty()) {
        const std::string theme = app_.korvane.config ? app_.korvane.config->theme : std::string();
        guide_link = new QLabel(q(link(guide, t("Enabling cover thumbnails on your system"), theme)), this);
        guide_link->setOpenExternalLinks(true);
        grid->addWidget(guide_link, 1, 0, 1, 2);
    }
    // Brings the new controls to the state of no source: the copy boxes start out disabled until
    // new_source finds a cover for them.
    clear_covers();
}

void CoverPanel::build_column(Column& column, const char* title, const char* copy, const char* copy_small) {
    column.title = new QLabel(q(t(title)), this);
    column.copy = new QCheckBox(q(t(copy)), this);
    column.copy_small = new QCheckBox(q(t(copy_small)), this);
    column.preview = new QLabel(this);
    column.preview->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    column.path = new QLineEdit(this);
    column.browse = new QPushButton(this);
    column.browse->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
}

void CoverPanel::refresh_page() { main.page_update(false); }

// ---- the records --------------------------------------------------------------------------

std::pair<std::optional<fs::path>, std::optional<int>> CoverPanel::get_attachment(std::string_view kind) const {
    std::optional<fs::path> file;
    std::optional<int> index;
    if (kind == "cover") file = poster.file;
    else if (kind == "cover_land") file = landscape.file;
    // A kind that is none of the first three falls through to the small landscape box, so a new
    // entry in cover_kinds needs its own case here.
    const QCheckBox* copy = kind == "cover"            ? poster.copy
                            : kind == "cover_land"     ? landscape.copy
                            : kind == "small_cover"    ? poster.copy_small
                                                       : landscape.copy_small;
    const auto& video = app_.korvane.current_video;
    // A ticked box replaces the user's file with the extracted one and adds the stream index. If
    // the source has no such cover or there is no work folder, the large kinds keep the user's
    // file and the small ones stay empty.
    if (video && copy->isChecked())
        if (auto it = attachments.find(kind); it != attachments.end() && video->work_path) {
            file = *video->work_path / it->second.filename;
            index = it->second.index;
        }
    return {file, index};
}

void CoverPanel::update_cover_settings() {
    const auto& video = app_.korvane.current_video;
    if (!video) return;
    std::vector<AttachmentTrack> records;
    // Numbers are handed out only to kinds that have a file, so the covers follow each other
    // without gaps. If the first number is 4 and only the poster and the small poster are present,
    // they get 4 and 5.
    int outdex = first_cover_outdex(*video);
    for (std::string_view kind : cover_kinds) {
        auto [file, index] = get_attachment(kind);
        if (!file) continue;
        AttachmentTrack record;
        record.outdex = outdex++;
        // Stays empty for a user's own picture; reload_from_queue tells the two sorts of cover
        // apart by this.
        record.index = index;
        record.attachment_type = "cover";
        record.file_path = std::move(file);
        record.filename = std::string(kind);
        records.push_back(std::move(record));
    }
    video->attachment_tracks = std::move(records);
}

// ---- showing a file -----------------------------------------------------------------------

void CoverPanel::show_file(Column& column, const std::optional<fs::path>& cover_path, bool users) {
    const fs::path file = cover_path ? *cover_path : fs::path(trimmed(column.path));
    // An empty field means no picture of the user's own, so the stored file goes too and the
    // records are rebuilt without it.
    if (file.empty()) {
        column.file.reset();
        column.preview->clear();
        update_cover_settings();
        refresh_page();
        return;
    }
    // Leaves column.file and the preview as they were, so the last good picture stays attached
    // while a path is still being typed.
    if (!usable_picture(file)) return;
    const QPixmap picture(q(file.string()));
    if (picture.isNull()) {
        tarvik::logging::get_logger("korvane").error(t("Bad image") + ": " + file.string());
        // Clearing a field that holds text fires textChanged, which comes back into this method
        // with an empty path and drops the stored file.
        column.path->clear();
        return;
    }
    column.preview->setPixmap(fitted(picture));
    // A source cover is shown but not stored here; otherwise it would stay attached as the user's
    // own file after its copy box is unticked.
    if (users) column.file = file;
    // The records are brought up to date before the refresh, so the main page does not work from
    // the previous cover.
    update_cover_settings();
    refresh_page();
}

void CoverPanel::update_cover(const std::optional<fs::path>& cover_path) { show_file(poster, cover_path); }

void CoverPanel::update_landscape_cover(const std::optional<fs::path>& cover_path) {
    show_file(landscape, cover_path);
}

void CoverPanel::select_file(Column& column, const std::string& caption) {
    std::error_code ec;
    const fs::path current = fs::path(trimmed(column.path)).parent_path();
    // Opens in the folder of the path now in the field if that folder exists, else in the working
    // directory. The error code keeps both lookups from throwing.
    const fs::path start = !current.empty() && fs::is_directory(current, ec) ? current : fs::current_path(ec);
    const auto chosen = dialog_service().choose_paths(FileRequest{
        .kind = FileRequest::Kind::OpenFile,
        .parent = this,
        .caption = caption,
        .dir = start,
        .filter = t("Supported Image Files") + " (*.png *.jpeg *.jpg)",
    });
    if (chosen.empty() || chosen.front().empty()) return;
    const QString text = q(chosen.front().string());
    // A new text shows itself through the field's handler.
    if (column.path->text() != text) column.path->setText(text);
    else show_file(column, chosen.front());
}

void CoverPanel::select_cover() { select_file(poster, t("Cover")); }

void CoverPanel::select_landscape_cover() { select_file(landscape, t("Landscape Cover")); }

// ---- passing the source's covers through ----------------------------------------------------

void CoverPanel::passthrough_check(Column& column, std::string_view kind) {
    if (!handlers_attached_) return;
    const auto& video = app_.korvane.current_video;
    const auto source = attachments.find(kind);
    // While the source's cover is passed through, the user's path is locked but neither its text
    // nor column.file is touched. Unticking the box therefore brings the user's picture back, with
    // the preview read again from the path text.
    if (column.copy->isChecked() && source != attachments.end() && video && video->work_path) {
        column.path->setDisabled(true);
        column.browse->setDisabled(true);
        const QPixmap picture(q((*video->work_path / source->second.filename).string()));
        column.preview->setPixmap(picture.isNull() ? QPixmap() : fitted(picture));
    } else {
        column.path->setEnabled(true);
        column.browse->setEnabled(true);
        std::error_code ec;
        const std::string text = trimmed(column.path);
        const QPixmap picture = !text.empty() && fs::exists(text, ec) ? QPixmap(q(text)) : QPixmap();
        if (picture.isNull()) column.preview->clear();
        else column.preview->setPixmap(fitted(picture));
    }
    refresh_page();
}

void CoverPanel::cover_passthrough_check() { passthrough_check(poster, "cover"); }

void CoverPanel::cover_land_passthrough_check() { passthrough_check(landscape, "cover_land"); }

// The small covers have no preview or path field to switch, so a refresh is all a change needs.
void CoverPanel::small_cover_passthrough_check() {
    if (handlers_attached_) refresh_page();
}

void CoverPanel::small_cover_land_passthrough_check() {
    if (handlers_attached_) refresh_page();
}

// ---- sources ------------------------------------------------------------------------------

void CoverPanel::clear_covers(bool reconnect) {
    // Keeps the box changes below from running passthrough_check halfway through the reset. The
    // boxes are unticked and the map emptied before the paths are cleared, since clearing a path
    // can rebuild the records and the old source's covers must not get into them.
    handlers_attached_ = false;
    for (Column* column : {&poster, &landscape}) {
        for (QCheckBox* box : {column->copy, column->copy_small}) {
            box->setChecked(false);
            box->setDisabled(true);
        }
    }
    attachments.clear();
    for (Column* column : {&poster, &landscape}) {
        column->preview->clear();
        column->path->setEnabled(true);
        column->path->clear();
        column->file.reset();
        column->browse->setEnabled(true);
    }
    // new_source passes false so that the handlers stay off while it fills the controls, and turns
    // them on itself at the end.
    if (reconnect) handlers_attached_ = true;
}

void CoverPanel::new_source(const ordered_json& streams) {
    // The current video and its work folder must be set before this call; without them the tab
    // just stays empty.
    clear_covers(false);
    const auto& video = app_.korvane.current_video;
    if (video && video->work_path && streams.is_array()) {
        for (const auto& stream : streams) {
            if (!stream.is_object()) continue;
            const ordered_json tags = stream.contains("tags") && stream["tags"].is_object() ? stream["tags"]
                                                                                          : ordered_json::object();
            const std::string filename = text_field(tags, "filename");
            const auto dot = filename.rfind('.');
            // Only the last extension is cut off and the match is exact: "cover.jpg" gives "cover"
            // and is taken, while "Cover.jpg" and "cover.old.jpg" are skipped.
            const std::string base = dot == std::string::npos ? filename : filename.substr(0, dot);
            if (std::find(cover_kinds.begin(), cover_kinds.end(), base) == cover_kinds.end()) continue;
            const fs::path extracted = *video->work_path / filename;
            std::error_code ec;
            if (filename.empty() || !fs::exists(extracted, ec)) continue;
            const int index = static_cast<int>(whole_field(stream, "index").value_or(0));
            // Two streams with the same base name share one entry, and the later one wins.
            attachments[base] = SourceCover{filename, index, tags};
            if (base == "cover" || base == "cover_land") {
                Column& column = base == "cover" ? poster : landscape;
                column.copy->setEnabled(true);
                column.copy->setChecked(true);
                column.path->clear();
                column.path->setDisabled(true);
                column.browse->setDisabled(true);
                show_file(column, extracted, false);
            } else {
                QCheckBox* box = base == "small_cover" ? poster.copy_small : landscape.copy_small;
                box->setEnabled(true);
                box->setChecked(true);
            }
        }
    }
    handlers_attached_ = true;
}

void CoverPanel::reload_from_queue(const ordered_json& streams, const std::vector<AttachmentTrack>& attachment_tracks) {
    // new_source ticks every cover the source offers, but the queued video may have used fewer.
    // The boxes are therefore unticked next, with the handlers on again so that the path fields
    // are unlocked, and the loop restores only what was stored. `attachment_tracks` must not be
    // the current video's own list, because these steps rewrite that list.
    new_source(streams.is_object() && streams.contains("attachment") ? streams["attachment"] : ordered_json::array());
    for (QCheckBox* box : {poster.copy, landscape.copy, poster.copy_small, landscape.copy_small}) box->setChecked(false);
    for (const auto& record : attachment_tracks) {
        const std::string kind = record.filename.value_or("");
        if (kind == "cover" || kind == "cover_land") {
            Column& column = kind == "cover" ? poster : landscape;
            // A stream index marks a cover passed through from the source. Without one the stored
            // path goes into the field, whose handler loads and attaches the picture.
            if (record.index) column.copy->setChecked(true);
            else if (record.file_path) column.path->setText(q(record.file_path->string()));
        } else if (record.index && (kind == "small_cover" || kind == "small_cover_land")) {
            (kind == "small_cover" ? poster.copy_small : landscape.copy_small)->setChecked(true);
        }
    }
}

}  // namespace korvane
