#pragma once
// How a probed video stream is turned for showing. The shown size (and with
// it the crop) and the Copy line read the turn here; FFmpeg turns the preview
// and the encodes by the same display matrix, so they all agree.

#include "korvane/models/record.h"

namespace korvane {

// How far a player turns the coded picture of a probed video stream to show
// it: whole degrees counterclockwise, 0 to 359, as FFmpeg's display matrix
// counts them (ffprobe's rotation -90 of a phone held upright is 270 here).
// Read from the "Display Matrix" entry wherever it stands in the side data
// (a Dolby Vision record may come first), else from the rotate tag that older
// probes write, which counts clockwise. 0 when neither holds an angle.
int rotation_of(const ordered_json& stream);

}  // namespace korvane
