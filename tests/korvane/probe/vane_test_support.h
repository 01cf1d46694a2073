#pragma once
// Shared pieces of the probing tests: log capture, the fake ffprobe and small scripts.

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

// Records of the "korvane" log as "LEVEL:message".
class Capture : public tarvik::logging::Handler {
public:
    std::vector<std::string> lines;
    bool has(std::string_view level, std::string_view start) const {
        const std::string prefix = std::string(level) + ":" + std::string(start);
        for (const auto& l : lines)
            if (l.starts_with(prefix)) return true;
        return false;
    }

protected:
    void emit(const tarvik::logging::LogRecord&, const std::string& line) override { lines.push_back(line); }
};

struct LogCapture {
    tarvik::logging::Logger& log = tarvik::logging::get_logger("korvane");
    std::shared_ptr<Capture> capture = std::make_shared<Capture>();
    int old_level = log.level();
    LogCapture() {
        log.set_level(tarvik::logging::DEBUG);
        capture->set_formatter(std::make_shared<tarvik::logging::Formatter>("%(levelname)s:%(message)s"));
        log.add_handler(capture);
    }
    ~LogCapture() {
        log.remove_handler(capture);
        log.set_level(old_level);
    }
    bool has(std::string_view level, std::string_view start) const { return capture->has(level, start); }
};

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
