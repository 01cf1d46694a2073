/*
 * Writes the FFmpeg arguments that attach cover pictures, choosing the mime type from the file
 * name and skipping tracks that are not covers or name no file.
 */
#include "korvane/encoders/common/attachments.h"

#include <cctype>

#include "korvane/encoders/common/quoting.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

std::pair<std::string, std::string> image_type(const std::filesystem::path& file) {
    // Only the last three characters count, without the dot; a shorter name falls through to JPEG.
    const std::string name = file.string();
    if (name.size() >= 3) {
        if (tarvik::text::lower_ascii(name.substr(name.size() - 3)) == "png") return {"image/png", "png"};
    }
    return {"image/jpeg", "jpg"};
}

std::string build_attachments(const std::vector<AttachmentTrack>& attachments, std::optional<int> first_stream) {
    std::string out;
    int next = first_stream.value_or(0);
    for (const auto& track : attachments) {
        // A cover without a file would make FFmpeg fail on an empty "-attach".
        if (track.attachment_type != "cover" || !track.file_path || track.file_path->empty()) continue;
        const auto [mime, extension] = image_type(*track.file_path);
        // Skipped tracks use up no number: with `first_stream` 5, two covers become streams 5 and
        // 6 even when another attachment stands between them.
        const std::string n = std::to_string(first_stream ? next++ : track.outdex);
        if (!out.empty()) out += ' ';
        out += " -attach ";
        append_quoted(out, clean_file_string(*track.file_path));
        out += " -metadata:s:" + n + " mimetype=";
        append_quoted(out, mime);
        out += " -metadata:s:" + n + " filename=";
        // The stored name carries no extension, so "cover" with a PNG file becomes "cover.png".
        append_quoted(out, track.filename.value_or("") + "." + extension);
        out += ' ';
    }
    return out;
}

}  // namespace korvane
