#pragma once
// Readings of source clips that tests only read, kept across the test
// processes of a build: the same clip is probed the same way by test after
// test, each a process of its own, and every start of ffprobe or FFmpeg costs
// a test a noticeable part of a second. What a test writes is always read
// afresh.

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace kvtest {

// `argv` run as run() runs it, where `argv` reads `clip`, a file the test
// never changes: a successful run's output is kept in the build's cache under
// the tool's file, the arguments and the clip's content, so a later run of
// the same tool reading the same content the same way is answered from there
// (with the clip's own path wherever the output names it, and no error
// output). A failed run is not kept.
RunResult run_reading(const std::vector<std::string>& argv, const std::filesystem::path& clip);

}  // namespace kvtest
