#pragma once
// The configuration file "korvane.yaml": where it is, the defaults a new
// record takes from its surroundings, loading (with the tool lookups and the
// hardware encoders' queries), saving, and the upgrade of the old JSON file.

#include <chrono>
#include <filesystem>
#include <optional>

#include "korvane/models/config.h"
#include "korvane/models/record.h"
#include "korvane/tools/tool_discovery.h"
#include "korvane/tools/zemrik_helpers.h"

namespace korvane {

// Where the configuration file is: KV_CONFIG when set and not empty, else
// "korvane.yaml" in the current folder when it exists there or the program
// runs portable, else "korvane.yaml" in the per-user data folder.
std::filesystem::path get_config(bool portable_mode = false,
                                 const ToolEnvironment& env = ToolEnvironment::from_process());

struct ConfigHooks {
    // Where the lookups, the path rule and KV_WORKDIR look; nothing means the
    // running process's surroundings, read afresh at each use.
    std::optional<ToolEnvironment> tool_environment;
    // Time limit of each run of a hardware encoder's query.
    std::chrono::milliseconds hw_query_timeout = korvane::hw_query_timeout;

    ToolEnvironment environment() const;
};

class ConfigFile {
public:
    explicit ConfigFile(ConfigHooks hooks = {}) : hooks_(std::move(hooks)) {}

    const ConfigHooks& hooks() const { return hooks_; }

    // A record of defaults: the program's version, the file's path by the
    // path rule, the work folder (KV_WORKDIR, else the per-user data folder)
    // and the tools looked up in the surroundings.
    Config defaults() const;

    // Sets `config_path` by the path rule and reads the UI scale from the file
    // (any failure reads as an empty file): a scale other than "0" and "1" is
    // put into QT_SCALE_FACTOR; "0" turns `enable_scaling` off.
    FlagMap pre_load(Config& config, bool portable_mode = false) const;

    // Fills the record from the file, or writes a file of the record's values
    // when there is none (or it is shorter than 10 bytes). Raises MissingFF
    // when FFmpeg or ffprobe cannot be found, ConfigError when the file cannot
    // be read, parsed or validated (the file is then left as it was and none
    // of its values reach the record). A file that was read is never written back.
    void load(Config& config, bool portable_mode = false) const;

    // Writes every field but `config_path` (paths absolute, built-in profiles
    // left out, the program's version) to `config_path` through a temporary
    // file in the same folder.
    void save(const Config& config) const;

    // Converts an old "korvane.json" beside `config_path` when no YAML file
    // exists yet: true when it did.
    bool upgrade_check(Config& config) const;

    // The devices and codecs of each configured hardware encoder.
    void check_hw_encoders(Config& config) const;

private:
    ConfigHooks hooks_;
};

}  // namespace korvane
