/*
 * Builds the surroundings that a configuration test hands to ConfigFile: folders and do-nothing
 * tools under an isolated home, then a ToolEnvironment, then the ConfigHooks that carry it. The
 * environment starts as the process's own and has its tool variables, search path and folders
 * replaced, so a test does not depend on what the machine has installed. Writing and reading back
 * the saved file go straight to the YAML, past ConfigFile.
 */
#include "support/config_sandbox.h"

#include <chrono>
#include <utility>

#include "korvane/base/stored_files.h"
#include "korvane/base/version.h"
#include "korvane/storage/yaml_bridge.h"

namespace kvtest {

ConfigSandbox::ConfigSandbox(bool ff_tools) {
    fs::create_directories(bin());
    fs::create_directories(cwd());
    if (ff_tools) {
        tool("ffmpeg");
        tool("ffprobe");
    }
}

fs::path ConfigSandbox::tool(const std::string& name, const fs::path& dir) const {
    const fs::path p = (dir.empty() ? bin() : dir) / name;
    write_file(p, "#!/bin/sh\nexit 0\n");
    // The mode becomes exactly 0750 whatever the umask; without the execute bits a search for
    // programs would pass the file over.
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                    fs::perm_options::replace);
    return p;
}

korvane::ToolEnvironment ConfigSandbox::env(bool hw_fixtures) const {
    auto e = korvane::ToolEnvironment::from_process();
    for (const char* name : {"KV_FFMPEG", "KV_FFPROBE", "KV_FFMPEG.FFPROBE", "KV_HDR10PLUS"})
        e.environment.erase(name);
    e.search_path = bin().string();
    if (hw_fixtures) e.search_path += ":" + (fixtures_dir() / "tools").string();
    e.current_dir = cwd();
    e.ffmpeg_dir = root() / "no-ffmpeg-folder";
    return e;
}

korvane::ConfigHooks ConfigSandbox::hooks(korvane::ToolEnvironment e) const {
    korvane::ConfigHooks h;
    h.tool_environment = std::move(e);
    h.hw_query_timeout = std::chrono::seconds(5);
    return h;
}

korvane::ConfigHooks ConfigSandbox::hooks(bool hw_fixtures) const { return hooks(env(hw_fixtures)); }

korvane::ConfigFile ConfigSandbox::file(bool hw_fixtures) const { return korvane::ConfigFile(hooks(hw_fixtures)); }

korvane::Config ConfigSandbox::config(bool hw_fixtures) const { return file(hw_fixtures).defaults(); }

void ConfigSandbox::write_config(const std::string& rest) const {
    write_file(config_file(), "version: " + std::string(korvane::version) + "\n" + rest);
}

korvane::ordered_json ConfigSandbox::saved() const {
    return korvane::load_yaml_file(config_file(), korvane::most_config_file_bytes);
}

}  // namespace kvtest
