#pragma once
// A sandbox for configuration tests: an isolated home, a search path with
// stand-in FFmpeg tools, a current folder and no per-user FFmpeg folder, all
// handed to the configuration file through its hooks.

#include <string>

#include "korvane/models/config.h"
#include "korvane/storage/config_file.h"
#include "support/test_support.h"

namespace kvtest {

class ConfigSandbox {
public:
    // With `ff_tools`, "ffmpeg" and "ffprobe" stand in the search path's folder.
    explicit ConfigSandbox(bool ff_tools = true);

    const IsolatedHome& home() const { return home_; }
    fs::path root() const { return home_.root(); }
    fs::path bin() const { return home_.root() / "bin"; }
    fs::path cwd() const { return home_.root() / "cwd"; }
    fs::path config_file() const { return home_.config_file(); }

    // An executable stand-in that does nothing.
    fs::path tool(const std::string& name, const fs::path& dir = {}) const;

    // The process's variables (KV_CONFIG and KV_WORKDIR from the isolated
    // home) without the tool variables; the fixture hardware encoders join
    // the search path on request.
    korvane::ToolEnvironment env(bool hw_fixtures = false) const;

    korvane::ConfigHooks hooks(korvane::ToolEnvironment e) const;
    korvane::ConfigHooks hooks(bool hw_fixtures = false) const;

    // The configuration file in the sandbox's surroundings, and a record of its defaults.
    korvane::ConfigFile file(bool hw_fixtures = false) const;
    korvane::Config config(bool hw_fixtures = false) const;

    // A configuration file with the program's version and `rest` after it.
    void write_config(const std::string& rest) const;
    korvane::ordered_json saved() const;

private:
    IsolatedHome home_;
};

}  // namespace kvtest
