#include "korvane/models/tracks.h"

#include "korvane/models/record_code.h"

namespace korvane {

KV_RECORD_CODE(AudioTrack)
KV_RECORD_CODE(SubtitleTrack)
KV_RECORD_CODE(AttachmentTrack)

// Out of line so that users of the header share one copy of them.
AudioTrack::AudioTrack() = default;
AudioTrack::AudioTrack(const AudioTrack&) = default;
AudioTrack::AudioTrack(AudioTrack&&) noexcept = default;
AudioTrack& AudioTrack::operator=(const AudioTrack&) = default;
AudioTrack& AudioTrack::operator=(AudioTrack&&) noexcept = default;
AudioTrack::~AudioTrack() = default;

}  // namespace korvane
