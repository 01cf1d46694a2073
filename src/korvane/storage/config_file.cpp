/*
 * Finds, creates, reads, writes and migrates the YAML configuration, resolving folders and tools
 * from an environment the hooks can replace. `load` and `upgrade_check` work on a record the
 * caller passes in, which should arrive filled the way `defaults` fills it, since `load` writes
 * that very record out when there is no file yet. Both store through `save`, which writes to the
 * record's `config_path`, so that path has to be set by then. `pre_load` reads just the interface
 * scale, for use before Qt starts. `upgrade_check` acts only while the new file is absent, so it
 * has to run before a `load` that would create one.
 */
#include "korvane/storage/config_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

#include "korvane/base/config_setting.h"
#include "korvane/base/log.h"
#include "korvane/base/paths.h"
#include "korvane/base/stored_files.h"
#include "korvane/base/version.h"
#include "korvane/models/exceptions.h"
#include "korvane/storage/file_replacing.h"
#include "korvane/storage/yaml_bridge.h"
#include "tarvik/errors.h"
#include "tarvik/log.h"

namespace fs = std::filesystem;

namespace korvane {

namespace {

// The search resumes at the place of the removal, so adjacent matches all go: "a{ext}{ext}"
// becomes "a". `what` must not be empty, as an empty text would match the same place without end.
void replace_all(std::string& text, std::string_view what) {
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos)) text.erase(pos, what.size());
}

bool is_existing_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// Relative paths are resolved against the current folder. An empty text stays empty instead of
// turning into that folder, and a path that cannot be resolved is returned as it was.
std::string absolute_text(const std::string& text) {
    if (text.empty()) return text;
    const fs::path p = records::text_path(text);
    if (p.is_absolute()) return text;
    std::error_code ec;
    const fs::path abs = fs::absolute(p, ec);
    return ec ? text : records::path_text(abs);
}

// A stored scalar as text: numbers are written the way they read ("5.8" stays "5.8").
// Texts keep their bytes, as the file holds them (they need not be UTF-8).
std::string scalar_text(const ordered_json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_float()) return Number(v.get<double>()).str();
    // The replace handler keeps a nested text with invalid UTF-8 from throwing here, so the caller
    // can still put the value into its own message.
    return v.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace

// ---- path rule ---------------------------------------------------------------------

fs::path get_config(bool portable_mode, const ToolEnvironment& env) {
    // KV_CONFIG wins even in portable mode. After it, portable mode takes the current folder
    // whether or not the file exists there yet, while normal mode takes it only for an existing
    // file and otherwise falls back to the user's data folder.
    if (auto value = env.get("KV_CONFIG")) return records::text_path(*value);
    const fs::path here = env.current_dir / config_file_name;
    std::error_code ec;
    if (portable_mode || fs::exists(here, ec)) return here;
    return user_data_dir(env.platform) / config_file_name;
}

ToolEnvironment ConfigHooks::environment() const {
    return tool_environment ? *tool_environment : ToolEnvironment::from_process();
}

// ---- the file ---------------------------------------------------------------------------

Config ConfigFile::defaults() const {
    // Taken once, so the paths and all the tool searches below see the same environment.
    const ToolEnvironment env = hooks_.environment();
    Config c;
    c.version = std::string(korvane::version);
    c.config_path = get_config(false, env);
    if (auto workdir = env.get("KV_WORKDIR"))
        c.work_path = records::text_path(*workdir);
    else
        c.work_path = user_data_dir(env.platform);
    c.ffmpeg = find_ffmpeg_file("ffmpeg", false, env);
    c.ffprobe = find_ffmpeg_file("ffprobe", false, env);
    c.hdr10plus_parser = find_hdr10plus_tool(env);
    c.nvencc = find_hw_encoder_tool("NVEncC", false, env);
    c.vceencc = find_hw_encoder_tool("VCEEncC", false, env);
    c.qsvencc = find_hw_encoder_tool("QSVEncC", false, env);
    return c;
}

namespace {

// The stored `ui_scale` as the YAML bridge types it; nothing when the file
// cannot be read or holds none. The whole configuration is read again once
// Qt runs, so this one key is read from the text alone where the lean reader
// can: a plain value is typed by reading that one line.
std::optional<ordered_json> stored_ui_scale(const fs::path& path) {
    const auto ui_scale_of = [](const ordered_json& data) -> std::optional<ordered_json> {
        if (!data.is_object()) return std::nullopt;
        auto found = data.find("ui_scale");
        if (found == data.end()) return std::nullopt;
        return *found;
    };
    return read_config_setting<ordered_json>(
        path, "ui_scale",
        [&](const TopLevelSetting& found) {
            // A quoted value stays text whatever it looks like, so "1.5" in quotes is a string. A
            // plain one is wrapped into a one-line document for the YAML parser to type, which
            // makes 1.5 a number.
            return found.quoted ? std::optional(ordered_json(found.text))
                                : ui_scale_of(parse_yaml("ui_scale: " + found.text + "\n"));
        },
        [&](std::string_view text) { return ui_scale_of(parse_yaml(text)); });
}

}  // namespace

FlagMap ConfigFile::pre_load(Config& c, bool portable) const {
    // The path is set even when no scale is found, and `load` works it out again for itself.
    c.config_path = get_config(portable, hooks_.environment());
    const std::optional<ordered_json> found = stored_ui_scale(c.config_path);
    FlagMap result;
    result["enable_scaling"] = true;
    // Other types, such as a boolean or a null, count as no setting and leave scaling enabled.
    if (!found || !(found->is_string() || found->is_number())) return result;
    const std::string scale = found->is_string() ? found->get<std::string>() : scalar_text(*found);
    // Text and numbers are compared in the same form, so 0 and "0" both switch scaling off. "1"
    // and an empty text leave the environment alone. Anything else, say 1.5, goes to Qt as
    // QT_SCALE_FACTOR=1.5, replacing a value already set; Qt reads the variable when its
    // application object is created, so this must happen earlier.
    if (scale == "0")
        result["enable_scaling"] = false;
    else if (scale != "1" && !scale.empty())
        ::setenv("QT_SCALE_FACTOR", scale.c_str(), 1);
    return result;
}

void ConfigFile::load(Config& c, bool portable) const {
    auto& log = korvane::log();
    const ToolEnvironment env = hooks_.environment();
    c.version = std::string(korvane::version);
    c.portable_mode = portable;
    c.config_path = get_config(portable, env);

    // Portable mode replaces the work folder the record came with. Just the last level of the path
    // is created, so a KV_WORKDIR whose parent does not exist makes this throw.
    if (portable) {
        if (auto workdir = env.get("KV_WORKDIR"))
            c.work_path = records::text_path(*workdir);
        else
            c.work_path = env.current_dir / "korvane_workspace";
        std::error_code ec;
        if (!fs::exists(c.work_path, ec)) fs::create_directory(c.work_path);
    }

    const std::string where = records::path_text(c.config_path);
    std::error_code ec;
    const auto status = fs::status(c.config_path, ec);
    // Only a file known to be absent counts as missing. A status that could not be read, for
    // instance for lack of permission, has another type, so the defaults are not written over a
    // file that may be there.
    bool write_defaults = status.type() == fs::file_type::not_found;
    if (fs::is_regular_file(status)) {
        const auto size = fs::file_size(c.config_path, ec);
        // A file of 9 bytes is replaced by the defaults, one of 10 is parsed. When the size cannot
        // be read the file is left for the parser, which reports the failure.
        write_defaults = !ec && size < 10;
    }
    if (write_defaults) {
        // What a short file held is kept, as the defaults replace it.
        if (fs::is_regular_file(status) && fs::file_size(c.config_path, ec) > 0 && !ec) {
            try {
                log.warning("The config file held less than a configuration; what it held is kept as " +
                            records::path_text(keep_copy(c.config_path)));
            } catch (const std::exception& e) {
                log.error("Could not keep a copy of the short config file " + where + ": " + e.what());
            }
        }
        log.debug("Creating new config file " + where);
        if (c.config_path.has_parent_path()) fs::create_directories(c.config_path.parent_path());
        save(c);
        // Checked after saving, so the new file exists even when this throws. The next start then
        // takes the reading path below, which searches for FFmpeg again.
        if (!c.ffmpeg) throw MissingFF("ffmpeg");
        if (!c.ffprobe) c.ffprobe = find_ffmpeg_file("ffmpeg.ffprobe", true, env);
        return;
    }

    log.debug("Using config file " + where);
    ordered_json data;
    try {
        data = load_yaml_file(c.config_path, most_config_file_bytes);
    } catch (const YamlError& e) {
        throw ConfigError(where + ": " + e.what());
    } catch (const tarvik::OSError& e) {
        throw ConfigError(where + ": " + e.what());
    }
    if (!data.is_object() || !data.contains("version"))
        throw ConfigError("Corrupt config file. Please fix or remove " + where);

    // Goes through the text form because an unquoted 5.8 arrives from YAML as a number, while the
    // version parser needs "5.8".
    const std::string file_version = scalar_text(data["version"]);
    const auto stored_version = VersionNumber::parse(file_version);
    if (!stored_version) throw ConfigError(where + ": Invalid version: '" + file_version + "'");
    // A file from a newer version is only warned about; loading goes on and fails later if a value
    // does not fit.
    if (*VersionNumber::parse(korvane::version) < *stored_version)
        log.warning(
            fmt::format("This Korvane version ({}) is older than the one that generated the config file ({}), "
                        "there may be non-recoverable errors while loading it.",
                        korvane::version, file_version));

    // Both were set above from the running program and the path rule. Left in the data, the stored
    // values would overwrite them.
    data.erase("version");
    data.erase("config_path");
    // An empty work folder is no folder: the default stays.
    if (auto wp = data.find("work_path");
        wp != data.end() && (wp->is_null() || (wp->is_string() && wp->get_ref<const std::string&>().empty())))
        data.erase(wp);
    {
        // Built aside so that a value that does not fit leaves the record as it was.
        Config staged = c;
        try {
            records::load_into(staged, data);
        } catch (const records::ValidationError& e) {
            throw ConfigError(where + ": " + e.what());
        } catch (const ordered_json::exception& e) {
            // Whatever the file holds, its reader's failures are the configuration's own.
            throw ConfigError(where + ": " + e.what());
        }
        c = std::move(staged);
    }

    // A stored FFmpeg or ffprobe path is searched for again when its file is gone. The optional
    // tools below are searched for only when no path is stored, so a stored path to a removed tool
    // is kept.
    if (!c.ffmpeg || !is_existing_file(*c.ffmpeg)) c.ffmpeg = find_ffmpeg_file("ffmpeg", true, env);
    if (!c.ffprobe || !is_existing_file(*c.ffprobe)) {
        c.ffprobe = find_ffmpeg_file("ffprobe", false, env);
        if (!c.ffprobe) c.ffprobe = find_ffmpeg_file("ffmpeg.ffprobe", false, env);
        if (!c.ffprobe) throw MissingFF("ffprobe");
    }
    if (!c.hdr10plus_parser) c.hdr10plus_parser = find_hdr10plus_tool(env);
    if (!c.nvencc) c.nvencc = find_hw_encoder_tool("NVEncC", portable, env);
    if (!c.vceencc) c.vceencc = find_hw_encoder_tool("VCEEncC", portable, env);
    if (!c.qsvencc) c.qsvencc = find_hw_encoder_tool("QSVEncC", portable, env);

    // Built-in profiles replace stored ones of the same name, and `save` leaves them out, so their
    // content comes from the program on each load. They have to be in place before the selected
    // profile is checked, or selecting a built-in one would be reset to the default.
    for (auto& [name, builtin] : builtin_profiles()) c.profiles[name] = std::move(builtin);
    if (c.profiles.find(c.selected_profile) == c.profiles.end())
        c.selected_profile = std::string(default_profile_name);

    // The form with the dot goes first: "{source}.{ext}" becomes "{source}". In the other order
    // the dot would be left behind as "{source}.".
    replace_all(c.output_name_format, ".{ext}");
    replace_all(c.output_name_format, "{ext}");

    // Comes last because it needs the encoder paths settled above.
    check_hw_encoders(c);
}

void ConfigFile::save(const Config& c) const {
    // The text is the map's entries' texts in the fields' order, each field
    // dumped and written on its own and the saved profiles one at a time: a
    // long map or list of them dumped whole, then copied into its text,
    // would cost many times the file's size. One that would not be read back
    // is not written.
    const std::string where = records::path_text(c.config_path);
    std::string text;
    // Called after each entry, so an oversized configuration stops early. The file is written only
    // after the loop, so throwing here leaves the stored one untouched. The shift by 20 turns
    // bytes into MiB: 2097152 gives 2.
    const auto grown = [&] {
        if (text.size() > most_config_file_bytes)
            throw ConfigError(fmt::format("{}: The configuration would hold more than {} MiB, more than is read "
                                          "back, so it is not saved",
                                          where, most_config_file_bytes >> 20));
    };
    constexpr std::string_view absolute_paths[] = {"ffmpeg",           "ffprobe",          "hdr10plus_parser",
                                                   "nvencc",           "vceencc",          "qsvencc",
                                                   "output_directory", "source_directory", "work_path"};
    for (const std::string_view field : records::field_names<Config>()) {
        // The location comes from the path rule at each start, so it is not stored in the file
        // itself.
        if (field == "config_path") continue;
        if (field == "profiles") {
            bool any = false;
            for (const auto& [name, p] : c.profiles) {
                if (is_builtin_profile(name)) continue;
                // The first saved profile also opens the mapping; later ones add just their
                // two-space indent. Without any, the key is written below with an empty map.
                text += any ? "  " : "profiles:\n  ";
                any = true;
                text += dump_yaml_entry(name, records::dump(p), 2);
                grown();
            }
            if (!any) text += "profiles: {}\n";
            continue;
        }
        // The running version is written rather than the record's own, so the file names the
        // program that last saved it.
        ordered_json value =
            field == "version" ? ordered_json(std::string(korvane::version)) : *records::read_field(c, field);
        const bool a_path = std::ranges::find(absolute_paths, field) != std::end(absolute_paths);
        // A relative path would mean another place when the program is next started from a
        // different folder.
        if (a_path && value.is_string()) value = absolute_text(value.get<std::string>());
        text += dump_yaml_entry(std::string(field), std::move(value), 0);
        grown();
    }
    write_file_replacing(c.config_path, text);
}

bool ConfigFile::upgrade_check(Config& c) const {
    const fs::path old_file = c.config_path.parent_path() / old_config_file_name;
    std::error_code ec;
    // An existing new configuration always wins, and the old file beside it is then left alone.
    if (fs::exists(c.config_path, ec) || !fs::exists(old_file, ec)) return false;

    ordered_json old;
    {
        std::ifstream in(old_file, std::ios::binary);
        if (!in) tarvik::raise_os_error(errno ? errno : EIO, "Could not read " + records::path_text(old_file));
        std::ostringstream text;
        text << in.rdbuf();
        try {
            old = ordered_json::parse(text.str());
        } catch (const ordered_json::exception& e) {
            throw ConfigError(records::path_text(old_file) + ": " + e.what());
        }
    }
    if (!old.is_object())
        throw ConfigError("Corrupt config file. Please fix or remove " + records::path_text(old_file));

    // A missing, empty or non-text entry gives nothing, so the assignments below keep the record's
    // value. Flags differ: a missing key reads as false and overwrites the record.
    auto text_of = [&](const char* key) -> std::optional<std::string> {
        auto it = old.find(key);
        if (it == old.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
        return it->get<std::string>();
    };
    auto flag_of = [&](const char* key) {
        auto it = old.find(key);
        return it != old.end() && records::truthy(*it);
    };
    if (auto v = text_of("work_dir")) c.work_path = records::text_path(*v);
    if (auto v = text_of("ffmpeg")) c.ffmpeg = records::text_path(*v);
    if (auto v = text_of("ffprobe")) c.ffprobe = records::text_path(*v);
    c.disable_automatic_subtitle_burn_in = flag_of("disable_automatic_subtitle_burn_in");
    c.disable_update_check = flag_of("disable_update_check");
    c.use_sane_audio = flag_of("use_sane_audio");
    // The key of its own decides when present, even if it is false; otherwise the setting follows
    // the update check flag.
    if (old.contains("disable_version_check"))
        c.disable_version_check = flag_of("disable_version_check");
    else if (old.contains("disable_update_check"))
        c.disable_version_check = flag_of("disable_update_check");
    else
        c.disable_version_check = c.disable_update_check;
    // Names are added to the record's selection, not put in its place, and one already there is
    // skipped.
    if (auto list = old.find("sane_audio_selection"); list != old.end() && list->is_array())
        for (const auto& name : *list)
            if (name.is_string() && std::find(c.sane_audio_selection.begin(), c.sane_audio_selection.end(),
                                              name.get<std::string>()) == c.sane_audio_selection.end())
                c.sane_audio_selection.push_back(name.get<std::string>());

    // Saved before the old file is removed, so a failing save throws with the old settings still
    // on disk. A failing removal is ignored: the new file now exists, so the next call returns
    // early.
    save(c);
    fs::remove(old_file, ec);
    return true;
}

// Each tool is checked with its own path, device record and encoder list, under the one timeout
// the hooks give.
void ConfigFile::check_hw_encoders(Config& c) const {
    const auto timeout = hooks_.hw_query_timeout;
    check_hw_encoder(HwEncoderTool::NVEncC, c.nvencc, c.nvencc_devices.json(), c.nvencc_encoders, timeout);
    check_hw_encoder(HwEncoderTool::VCEEncC, c.vceencc, c.vceencc_devices.json(), c.vceencc_encoders, timeout);
    check_hw_encoder(HwEncoderTool::QSVEncC, c.qsvencc, c.qsvencc_devices.json(), c.qsvencc_encoders, timeout);
}

}  // namespace korvane
