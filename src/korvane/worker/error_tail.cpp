/*
 * Reduces a command's error output to its last few telling lines: each is trimmed, filtered and
 * shortened on entry, and the oldest drops out once the limit is passed.
 */
#include "korvane/worker/error_tail.h"

#include "tarvik/string_manipulation_text.h"
#include "tarvik/utf8.h"

namespace korvane {

namespace {

bool says_nothing(std::string_view line) {
    if (line.starts_with("Press [q] to stop")) return true;
    // "frame=  120 fps= 60 ... time=00:00:04.00 bitrate=..." (or "size=" for audio alone).
    return (line.starts_with("frame=") || line.starts_with("size=")) && line.find("time=") != std::string_view::npos;
}

}  // namespace

void ErrorTail::add(std::string_view line) {
    line = tarvik::text::strip(line);
    if (line.empty() || says_nothing(line)) return;
    std::string kept(tarvik::utf8::cut(line, line_length));
    // Both sizes are in bytes, so a smaller one means the cut removed something; the mark comes on
    // top of the 300 code points.
    if (kept.size() < line.size()) kept += "…";
    lines_.push_back(std::move(kept));
    if (lines_.size() > lines_kept) lines_.pop_front();
}

void ErrorTail::add_text(std::string_view text) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        add(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

std::string ErrorTail::text() const {
    std::string out;
    for (const auto& line : lines_) {
        // No stored line is empty, so out is empty only before the first one.
        if (!out.empty()) out += '\n';
        out += line;
    }
    return out;
}

}  // namespace korvane
