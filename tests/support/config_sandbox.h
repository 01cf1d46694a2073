#pragma once
// A sandbox for configuration tests: an isolated home, a search path with
// stand-in FFmpeg tools, a current folder and no per-user FFmpeg folder, all
// handed to the configuration file through its hooks.

#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "korvane/base/stored_files.h"
#include "korvane/base/version.h"
#include "korvane/models/config.h"
#include "korvane/storage/config_file.h"
#include "korvane/storage/yaml_bridge.h"
#include "support/test_support.h"

namespace kvtest {

class ConfigSandbox {
public:
    // With `ff_tools`, "ffmpeg" and "ffprobe" stand in the search path's folder.
    explicit ConfigSandbox(bool ff_tools = true) {
        fs::create_directories(bin());
        fs::create_directories(cwd());
        if (ff_tools) {
            tool("ffmpeg");
            tool("ffprobe");
        }
    }

    const IsolatedHome& home() const { return home_; }
    fs::path root() const { return home_.root(); }
    fs::path bin() const { return home_.root() / "bin"; }
    fs::path cwd() const { return home_.root() / "cwd"; }
    fs::path config_file() const { return home_.config_file(); }

    // An executable stand-in that does nothing.
    fs::path tool(const std::string& name, const fs::path& dir = {}) const {
        const fs::path p = (dir.empty() ? bin() : dir) / name;
        write_file(p, "#!/bin/sh\nexit 0\n");
        fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                        fs::perm_options::replace);
        return p;
    }

    // The process's variables (KV_CONFIG and KV_WORKDIR from the isolated
    // home) without the tool variables; the fixture hardware encoders join
    // the search path on request.
    korvane::ToolEnvironment env(bool hw_fixtures = false) const {
        auto e = korvane::ToolEnvironment::from_process();
        for (const char* name : {"KV_FFMPEG", "KV_FFPROBE", "KV_FFMPEG.FFPROBE", "KV_HDR10PLUS"})
            e.environment.erase(name);
        e.search_path = bin().string();
        if (hw_fixtures) e.search_path += ":" + (fixtures_dir() / "tools").string();
        e.current_dir = cwd();
        e.ffmpeg_dir = root() / "no-ffmpeg-folder";
        return e;
    }

    korvane::ConfigHooks hooks(korvane::ToolEnvironment e) const {
        korvane::ConfigHooks h;
        h.tool_environment = std::move(e);
        h.hw_query_timeout = std::chrono::seconds(5);
        return h;
    }
    korvane::ConfigHooks hooks(bool hw_fixtures = false) const { return hooks(env(hw_fixtures)); }

    // The configuration file in the sandbox's surroundings, and a record of its defaults.
    korvane::ConfigFile file(bool hw_fixtures = false) const { return korvane::ConfigFile(hooks(hw_fixtures)); }
    korvane::Config config(bool hw_fixtures = false) const { return file(hw_fixtures).defaults(); }

    // A configuration file with the program's version and `rest` after it.
    void write_config(const std::string& rest) const {
        write_file(config_file(), "version: " + std::string(korvane::version) + "\n" + rest);
    }
    korvane::ordered_json saved() const {
        return korvane::load_yaml_file(config_file(), korvane::most_config_file_bytes);
    }

private:
    IsolatedHome home_;
};

}  // namespace kvtest
