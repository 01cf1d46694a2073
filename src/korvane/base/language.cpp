/*
 * Chooses the interface language, loads that language's texts from the table and answers requests
 * through a bounded cache. The constructor works in a fixed order, because the configuration path
 * leads to the language code and the code decides which texts are loaded. A translation request
 * takes the lock, tries the cache, then falls back to the table and stores the answer, dropping
 * the least recently used entry when the cache is over its limit. The free functions share one
 * instance built from the process's environment and folders.
 */
#include "korvane/base/language.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <system_error>

#include <fmt/format.h>

#include "korvane/base/config_setting.h"
#include "korvane/base/paths.h"
#include "korvane/base/stored_files.h"
#include "korvane/base/translation_reader.h"
#include "tarvik/errors.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

std::string env_value(const std::map<std::string, std::string>& env, const std::string& name) {
    auto it = env.find(name);
    return it == env.end() ? std::string() : it->second;
}

// The `language` key of the configuration file; "eng" when the file is missing,
// nullopt (after which a warning is due) on any other failure. A file the
// lean reading cannot take goes through the YAML reader.
std::optional<std::string> configured_language(const fs::path& path) {
    // With an error code, a failed check returns false instead of throwing, so it also counts as a
    // missing file.
    std::error_code ec;
    if (!fs::exists(path, ec)) return std::string("eng");
    return read_config_setting<std::string>(
        path, "language", [](const TopLevelSetting& found) { return found.text; },
        [](std::string_view text) -> std::optional<std::string> {
            const YAML::Node config = YAML::Load(std::string(text));
            if (!config.IsMap()) return std::nullopt;
            const YAML::Node language = config["language"];
            if (!language.IsDefined() || !language.IsScalar()) return std::nullopt;
            return language.as<std::string>();
        });
}

// The table's entries with their texts in `language`. The table's own form is
// read directly; a file in any other YAML form goes through the full reader.
TranslationMap load_table(const fs::path& path, const std::string& language) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        throw tarvik::FileNotFoundError(
            fmt::format("[Errno 2] No such file or directory: '{}'", path.string()), ENOENT);
    std::string text;
    std::ifstream in(path, std::ios::binary);
    if (in) {
        in.seekg(0, std::ios::end);
        text.resize(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
        in.seekg(0);
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        // Keeps only the bytes actually read; a short read also sets the stream's fail state,
        // which sends the load to LoadFile below.
        text.resize(static_cast<std::size_t>(in.gcount()));
        if (!in) text.clear();
        else if (auto table = read_translations(text, language)) return std::move(*table);
    }

    YAML::Node table;
    try {
        // A file that cannot be opened fails here with the reader's own words.
        table = in ? YAML::Load(text) : YAML::LoadFile(path.string());
    } catch (const YAML::Exception& e) {
        throw tarvik::ValueError(fmt::format("Could not read the translation table {}: {}", path.string(), e.what()));
    }
    if (!table.IsMap() && !table.IsNull())
        throw tarvik::ValueError(fmt::format("The translation table {} is not a map of texts", path.string()));
    TranslationMap entries;
    if (table.IsMap()) {
        entries.reserve(table.size());
        for (const auto& entry : table) {
            if (!entry.first.IsScalar()) continue;
            std::optional<std::string> translated;
            if (entry.second.IsMap()) {
                const YAML::Node found = entry.second[language];
                if (found.IsDefined() && found.IsScalar()) translated = found.as<std::string>();
            }
            // An entry without a text in this language is kept as nullopt, which lookup tells
            // apart from an unknown text; a repeated key takes its last entry.
            entries.insert_or_assign(entry.first.as<std::string>(), std::move(translated));
        }
    }
    return entries;
}

}  // namespace

TranslatorSetup TranslatorSetup::from_process() {
    TranslatorSetup s;
    for (const char* name : {"KV_CONFIG", "KV_LANG", "DEVMODE"})
        if (const char* v = std::getenv(name)) s.env[name] = v;
    std::error_code ec;
    s.cwd = fs::current_path(ec);
    s.user_data_dir = korvane::user_data_dir();
    s.table = data_file("languages.yaml");
    return s;
}

fs::path language_config_path(const std::map<std::string, std::string>& env, const fs::path& cwd,
                              const fs::path& user_data_dir) {
    // KV_CONFIG is taken without checking that the file exists, so a path to nothing does not fall
    // back to the local file.
    if (auto configured = env_value(env, "KV_CONFIG"); !configured.empty()) return configured;
    std::error_code ec;
    if (auto local = cwd / "korvane.yaml"; fs::exists(local, ec)) return local;
    return user_data_dir / "korvane.yaml";
}

Translator::Translator(const TranslatorSetup& setup) : out_(setup.out ? setup.out : &std::cout) {
    config_path_ = language_config_path(setup.env, setup.cwd, setup.user_data_dir);
    // A non-empty KV_LANG skips reading the configuration file, though config_path_ is already
    // set.
    language_ = env_value(setup.env, "KV_LANG");
    if (language_.empty()) {
        if (auto configured = configured_language(config_path_)) {
            language_ = *configured;
        } else {
            *out_ << "WARNING: Could not get language from config file" << std::endl;
            language_ = "eng";
        }
    }

    // Only the chosen language's texts are kept; the warning still follows the
    // table's load, so a start without a table shows only its failure.
    const bool supported =
        std::find(supported_languages.begin(), supported_languages.end(), language_) != supported_languages.end();
    table_ = load_table(setup.table, supported ? language_ : std::string("eng"));
    if (!supported) {
        *out_ << "WARNING: " << language_ << " is not a supported language, defaulting to eng" << std::endl;
        language_ = "eng";
    }

    const std::string devmode = tarvik::text::lower_ascii(env_value(setup.env, "DEVMODE"));
    report_missing_ = devmode == "1" || devmode == "true";
}

std::string Translator::lookup(const std::string& text) {
    auto it = table_.find(text);
    // A known entry without a translation gives back the source text with no report.
    if (it != table_.end()) return it->second ? *it->second : text;
    if (report_missing_) *out_ << "Cannot find translation for: \"" << text << "\"" << std::endl;
    return text;
}

std::string Translator::translate(std::string_view text) {
    std::string key(text);
    // Even a cache hit reorders recent_, so every call needs the lock; it also covers the report
    // that lookup writes.
    std::lock_guard lock(mutex_);
    if (auto hit = cached_.find(key); hit != cached_.end()) {
        // splice relinks the node without copying it, so the iterators held in cached_ stay valid.
        recent_.splice(recent_.begin(), recent_, hit->second);
        return hit->second->second;
    }
    std::string result = lookup(key);
    // The node keeps the key as well, so eviction can find its map entry. Untranslated answers are
    // cached too, so a missing text is reported again only after it has been evicted.
    recent_.emplace_front(key, result);
    cached_.emplace(std::move(key), recent_.begin());
    if (recent_.size() > cache_size) {
        // Reached when entry 2049 exceeds the limit of 2048. The map entry goes first because its
        // key is read from the node that pop_back destroys.
        cached_.erase(recent_.back().first);
        recent_.pop_back();
    }
    return result;
}

Translator& translator() {
    // Initialised once even when threads race; if the constructor throws, the next call tries
    // again.
    static Translator instance(TranslatorSetup::from_process());
    return instance;
}

std::string translate(std::string_view text) { return translator().translate(text); }

}  // namespace korvane
