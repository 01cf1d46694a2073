#pragma once
// The texts a queued video's row shows: its title and where it stands.

#include <string>

#include "korvane/models/video.h"

namespace korvane {

// The status column's text for a queued video (translated).
std::string queue_status_text(const Video& video);
// The row's title: the video's title when set, else the output file's name.
std::string queue_title(const Video& video);

}  // namespace korvane
