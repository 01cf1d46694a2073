#pragma once
// The cover-attachment arguments of an FFmpeg command line.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvane/models/tracks.h"

namespace korvane {

// The mime type and file extension of a cover picture: "image/png" and "png"
// for a name ending in "png" in any case, else "image/jpeg" and "jpg".
std::pair<std::string, std::string> image_type(const std::filesystem::path& file);

// "-attach" with the picture and its mimetype and filename tags, for every
// attachment of type "cover" that names a file. With `first_stream` the covers
// are numbered from it in order (the real output streams: FFmpeg places
// attachments after every mapped stream); without it each keeps its outdex.
std::string build_attachments(const std::vector<AttachmentTrack>& attachments,
                              std::optional<int> first_stream = std::nullopt);

}  // namespace korvane
