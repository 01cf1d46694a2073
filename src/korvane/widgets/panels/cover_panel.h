#pragma once
// The "Cover" tab: the pictures attached to the output file. A poster and a
// landscape cover, each a picture file of the user's or the source's own
// cover passed through, and the source's small poster and small landscape
// covers, which can only be passed through. The source's covers were
// extracted into the video's work folder when it was probed; the tab finds
// them there and writes the video's attachment records whenever the
// settings are collected.

#include <QWidget>

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvane/models/tessel.h"
#include "korvane/models/tracks.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace korvane {

class KorvaneApp;
class MainPage;
class VideoOptions;

// The cover kinds, in the order their records are written; each is also the
// base name of the source attachment recognised as that cover.
inline constexpr std::array<std::string_view, 4> cover_kinds = {"cover", "cover_land", "small_cover",
                                                                "small_cover_land"};

class CoverPanel : public QWidget {
    Q_OBJECT
public:
    CoverPanel(VideoOptions* container, QWidget* parent, KorvaneApp& app);

    MainPage& main;

    // What the loaded source offers for a cover kind.
    struct SourceCover {
        std::string filename;  // as extracted into the work folder
        int index = 0;         // the attachment's stream index
        ordered_json tags;
    };
    std::map<std::string, SourceCover, std::less<>> attachments;

    // The probed attachment streams of a newly loaded source.
    void new_source(const ordered_json& attachments);
    // The current video's attachment records afresh from the controls.
    void update_cover_settings();
    // A queued video back in the editor: its streams and stored records.
    void reload_from_queue(const ordered_json& streams, const std::vector<AttachmentTrack>& attachment_tracks);
    // Everything back to empty; the checkbox handlers attached again unless `reconnect` is false.
    void clear_covers(bool reconnect = true);

    // The file and the source stream index (when passed through) for a kind.
    std::pair<std::optional<std::filesystem::path>, std::optional<int>> get_attachment(std::string_view kind) const;
    // Shows a chosen file (the path field's text without one).
    void update_cover(const std::optional<std::filesystem::path>& cover_path = std::nullopt);
    void update_landscape_cover(const std::optional<std::filesystem::path>& cover_path = std::nullopt);
    void select_cover();
    void select_landscape_cover();
    void cover_passthrough_check();
    void cover_land_passthrough_check();
    void small_cover_passthrough_check();
    void small_cover_land_passthrough_check();

    struct Column {
        QLabel* title = nullptr;
        QCheckBox* copy = nullptr;
        QCheckBox* copy_small = nullptr;
        QLabel* preview = nullptr;
        QLineEdit* path = nullptr;
        QPushButton* browse = nullptr;
        // The picture last taken from the path field: what is attached,
        // while the field holds something that is not one.
        std::optional<std::filesystem::path> file;
    };
    Column poster;
    Column landscape;
    QLabel* guide_link = nullptr;

private:
    // `users` when the file is the user's own (it is then attached), not a source cover shown.
    void show_file(Column& column, const std::optional<std::filesystem::path>& cover_path, bool users = true);
    void select_file(Column& column, const std::string& caption);
    void passthrough_check(Column& column, std::string_view kind);
    void refresh_page();
    void build_column(Column& column, const char* title, const char* copy, const char* copy_small);

    KorvaneApp& app_;
    // The checkbox handlers run only while attached.
    bool handlers_attached_ = true;
};

}  // namespace korvane
