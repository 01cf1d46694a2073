#pragma once
// The "Cover" tab, for now a plain list of the source's own covers, each
// passed through to the output; no covers can be added or changed here yet.

#include <QWidget>

#include <string>
#include <vector>

#include "korvane/models/tessel.h"
#include "korvane/models/tracks.h"

class QListWidget;

namespace korvane {

class KorvaneApp;
class VideoOptions;

class CoverPanel : public QWidget {
    Q_OBJECT
public:
    CoverPanel(VideoOptions* container, KorvaneApp& app);

    // The cover attachments among `attachments` whose extracted file lies in the work folder.
    void new_source(const ordered_json& attachments);
    // The video's attachment records from the passed-through covers, in the fixed order.
    void update_cover_settings();
    void reload_from_queue(const ordered_json& streams, const std::vector<AttachmentTrack>& attachment_tracks);
    void clear_covers();

    QListWidget* rows = nullptr;

private:
    struct Cover {
        std::string name;  // "cover", "cover_land", "small_cover" or "small_cover_land"
        int index;
        std::filesystem::path file;
    };
    std::vector<Cover> covers_;
    KorvaneApp& app_;
};

}  // namespace korvane
