#pragma once
// One start of the real korvane (which starts korvane-gui offscreen) under
// the GUI's test drive: its plan in variables, its report and console in
// files of a folder of its own, beside a home of its own.

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tarvik/subprocess.h"

namespace kvtest {

struct DriveRun {
    IsolatedHome home;
    TempDir dir;
    std::filesystem::path report = dir / "report.txt";
    std::filesystem::path output = dir / "out";

    explicit DriveRun(const std::string& folder_prefix) : dir(folder_prefix) {
        std::filesystem::create_directories(output);
    }

    // More variables for the starts to come.
    std::map<std::string, std::string> env;

    // Starts it with the plan; the caller waits for its end.
    tarvik::subprocess::Child start(const std::string& clip, const std::string& encoder) {
        tarvik::subprocess::SpawnOptions o;
        o.argv = {(binary_dir() / "korvane").string()};
        o.in = tarvik::subprocess::Redirect::devnull();
        o.out = tarvik::subprocess::Redirect::devnull();
        o.err = tarvik::subprocess::Redirect::file(dir / "stderr");
        o.cwd = dir.path();
        o.env_set = {{"KV_TEST_DRIVE", report.string()},
                     {"KV_TEST_DRIVE_CLIP", clip},
                     {"KV_TEST_DRIVE_ENCODER", encoder},
                     {"KV_TEST_DRIVE_OUTPUT", output.string()},
                     {"QT_QPA_PLATFORM", "offscreen"}};
        for (const auto& [name, value] : env) o.env_set[name] = value;
        return tarvik::subprocess::Child::spawn(o);
    }

    // The exit code; nothing when it did not end within `timeout` (its tree is killed then).
    std::optional<int> run(const std::string& clip, const std::string& encoder, std::chrono::seconds timeout) {
        auto child = start(clip, encoder);
        auto code = child.wait_for(timeout);
        if (!code) child.kill_tree();
        return code;
    }

    // The report's lines that start with `prefix`, without it.
    std::vector<std::string> starting(const std::string& prefix) const {
        std::vector<std::string> out;
        std::istringstream in(read_file(report));
        for (std::string line; std::getline(in, line);)
            if (line.starts_with(prefix)) out.push_back(line.substr(prefix.size()));
        return out;
    }

    // The report (its first `most` bytes) and the console, for a failure's message.
    std::string told(std::size_t most = std::string::npos) const {
        return read_file(report).substr(0, most) + "\n--- stderr:\n" + read_file(dir / "stderr");
    }
};

}  // namespace kvtest
