#pragma once
// The FFmpeg tail the assembly and the builders write for one track of each
// kind, spelled out once.

#include <string>

#include "token_helpers.h"

namespace kvtest {

// Metadata removed and chapters kept; source stream 1 as audio track 1
// ("Main", English, default); stream 2 as a copied English text subtitle,
// not default; the cover `cover` at position 3; then `output`.
inline Tokens one_track_each_tail(const std::string& cover, const std::string& output) {
    return {"-map_metadata",
            "-1",
            "-map_chapters",
            "0",
            "-map",
            "0:1",
            "-metadata:s:1",
            "title=Main",
            "-metadata:s:1",
            "handler=Main",
            "-metadata:s:1",
            "language=eng",
            "-c:1",
            "copy",
            "-disposition:1",
            "default",
            "-map",
            "0:2",
            "-c:2",
            "copy",
            "-disposition:2",
            "0",
            "-metadata:s:2",
            "language=eng",
            "-default_mode",
            "infer_no_subs",
            "-attach",
            cover,
            "-metadata:s:3",
            "mimetype=image/jpeg",
            "-metadata:s:3",
            "filename=cover.jpg",
            output};
}

}  // namespace kvtest
