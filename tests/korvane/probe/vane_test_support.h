#pragma once
// Shared pieces of the probing tests: the fake ffprobe and small scripts.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "korvane/probe/vane.h"
#include "support/test_support.h"
#include "tarvik/log.h"

namespace vanetest {

namespace fs = std::filesystem;
using korvane::ordered_json;

inline ordered_json fixture_json(const std::string& name) {
    return ordered_json::parse(kvtest::read_file(kvtest::fixtures_dir() / "probe" / name));
}

// An executable shell script in `dir`.
inline fs::path script(const fs::path& dir, const std::string& name, const std::string& body) {
    const fs::path p = dir / name;
    kvtest::write_file(p, "#!/bin/sh\n" + body + "\n");
    ::chmod(p.c_str(), 0755);
    return p;
}

// The message of the VaneError that `f` raises (a failure when it raises none).
template <class F>
std::string vane_error(F&& f) {
    try {
        f();
    } catch (const korvane::VaneError& e) {
        return e.what();
    }
    ADD_FAILURE() << "no VaneError";
    return {};
}

// The lines (arguments) a fixture tool logged.
inline std::vector<std::string> logged_lines(const fs::path& log) {
    std::vector<std::string> lines;
    std::string text = kvtest::read_file(log), line;
    for (char c : text) {
        if (c == '\n') lines.push_back(std::exchange(line, {}));
        else line += c;
    }
    return lines;
}

}  // namespace vanetest
