/*
 * Turns the subtitle tracks into FFmpeg arguments in one pass, setting aside the track to burn in
 * and renumbering the outputs that follow it.
 */
#include "korvane/encoders/common/subtitles.h"

#include "korvane/encoders/common/quoting.h"

namespace korvane {

SubtitleArguments build_subtitle(const std::vector<SubtitleTrack>& subtitle_tracks, int subtitle_file_index) {
    SubtitleArguments result;
    const std::string f = std::to_string(subtitle_file_index);
    bool default_or_forced = false;
    int burned = 0;  // tracks marked for burning in so far; none of them is an output stream
    for (const auto& track : subtitle_tracks) {
        if (!track.enabled) continue;
        // If several tracks are marked, the last one is kept, yet each still lowers the later
        // output numbers. Their dispositions are not looked at, so a burned-in default track does
        // not count as a default below.
        if (track.burn_in) {
            result.burn_in_index = track.index;
            result.burn_in_type = track.subtitle_type;
            ++burned;
            continue;
        }
        // With one burned track before it, a track whose `outdex` is 3 is written as stream 2.
        const std::string p = std::to_string(track.outdex - burned);
        std::string& out = result.text;
        if (!out.empty()) out += ' ';
        out += "-map " + f + ":" + std::to_string(track.index) + " -c:" + p + " copy";

        std::string names;
        for (const auto& [name, on] : track.dispositions) {
            if (!on) continue;
            if (name == "default" || name == "forced") default_or_forced = true;
            if (!names.empty()) names += '+';
            names += name;
        }
        out += " -disposition:" + p + " " + (names.empty() ? std::string("0") : quote_word(names));
        out += " -metadata:s:" + p + " language=";
        append_quoted(out, track.language);
    }
    if (!default_or_forced) {
        if (!result.text.empty()) result.text += ' ';
        result.text += "-default_mode infer_no_subs";
    }
    return result;
}

}  // namespace korvane
