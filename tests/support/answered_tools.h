#pragma once
// The variables that give a start of korvane the answered FFmpeg and FFprobe
// (tests/fixtures/tools/answered_ffmpeg): the questions each window start
// asks about the tools' own build are answered from the build's shared cache,
// every other call runs the real tool. For a test that starts the window
// only to get to what it checks; one that checks the start itself asks the
// real tools.

#include <map>
#include <string>

#include "support/media.h"
#include "support/test_support.h"

namespace kvtest {

inline std::map<std::string, std::string> answered_tools_env() {
    return {{"KV_FFMPEG", fixture_tool("answered_ffmpeg").string()},
            {"KV_FFPROBE", fixture_tool("answered_ffprobe").string()},
            {"ANSWERED_FFMPEG", ffmpeg_tool().string()},
            {"ANSWERED_FFPROBE", ffprobe_tool().string()},
            {"ANSWERED_CACHE", (binary_dir() / "test-media/tool-answers").string()}};
}

}  // namespace kvtest
