#pragma once
// What a track row offers the dialogs it opens: the current position of its
// record in the video's track list (rows move, so the dialogs ask anew each
// time) and its change handler, which they call after writing the record.

namespace korvane {

class TrackRowLink {
public:
    virtual ~TrackRowLink() = default;
    // The position of the row's record; -1 once the record is gone.
    virtual int track_position() const = 0;
    virtual void page_update() = 0;
};

}  // namespace korvane
