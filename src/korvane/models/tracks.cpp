#include "korvane/models/tracks.h"

#include "korvane/models/record_code.h"

namespace korvane {

KV_RECORD_CODE(AudioTrack)
KV_RECORD_CODE(SubtitleTrack)
KV_RECORD_CODE(AttachmentTrack)

}  // namespace korvane
