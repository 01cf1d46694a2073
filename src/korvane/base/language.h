#pragma once
// Translation of interface texts. The language is chosen once per process:
// KV_LANG, else the configuration file's `language`, else "eng".

#include <array>
#include <cstddef>
#include <filesystem>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>

#include "korvane/base/translation_reader.h"

namespace korvane {

// An interface language: its code, and the locale (language[_TERRITORY])
// other libraries' translations go by.
struct InterfaceLanguage {
    std::string_view code;
    std::string_view locale;
};

// The accepted interface languages, in their fixed order.
inline constexpr std::array<InterfaceLanguage, 14> interface_languages = {{
    {"deu", "de"},
    {"eng", "en"},
    {"fra", "fr"},
    {"ita", "it"},
    {"spa", "es"},
    {"chs", "zh_CN"},
    {"rus", "ru"},
    {"jpn", "ja"},
    {"pol", "pl"},
    {"swe", "sv"},
    // Brazilian: the only Portuguese Qt ships.
    {"por", "pt_BR"},
    {"ukr", "uk"},
    {"kor", "ko"},
    {"ron", "ro"},
}};

// Their codes, in the same order.
inline constexpr auto supported_languages = [] {
    std::array<std::string_view, interface_languages.size()> codes{};
    for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = interface_languages[i].code;
    return codes;
}();

// Everything the language choice depends on, so it can be made for any setting.
struct TranslatorSetup {
    // Only KV_CONFIG, KV_LANG and DEVMODE are looked at.
    std::map<std::string, std::string> env;
    std::filesystem::path cwd;
    std::filesystem::path user_data_dir;  // where the configuration lives by default
    std::filesystem::path table;          // the translation table
    std::ostream* out = nullptr;          // warnings and reports; standard output when null

    // The running process's environment, working folder and data folders.
    static TranslatorSetup from_process();
};

class Translator {
public:
    static constexpr std::size_t cache_size = 2048;

    // Chooses the language and loads the table. A missing or unreadable table
    // raises (tarvik::FileNotFoundError, tarvik::ValueError).
    explicit Translator(const TranslatorSetup& setup);
    Translator(const Translator&) = delete;
    Translator& operator=(const Translator&) = delete;

    const std::string& language() const { return language_; }
    // The configuration file the choice read (or would have read).
    const std::filesystem::path& config_path() const { return config_path_; }

    // The text in the chosen language, or the text itself. Safe from any thread.
    std::string translate(std::string_view text);

private:
    std::string lookup(const std::string& text);

    std::filesystem::path config_path_;
    std::string language_;
    // English text -> its translation in the chosen language, when the entry has one.
    TranslationMap table_;
    bool report_missing_ = false;
    std::ostream* out_;

    std::mutex mutex_;
    std::list<std::pair<std::string, std::string>> recent_;  // most recent first
    std::unordered_map<std::string, std::list<std::pair<std::string, std::string>>::iterator> cached_;
};

// The configuration path the language choice reads: KV_CONFIG when set and not
// empty, else ./korvane.yaml when it exists, else <user data>/korvane.yaml.
std::filesystem::path language_config_path(const std::map<std::string, std::string>& env,
                                           const std::filesystem::path& cwd,
                                           const std::filesystem::path& user_data_dir);

// The process-wide translator, made on first use from the process's setting.
Translator& translator();

std::string translate(std::string_view text);
inline std::string t(std::string_view text) { return translate(text); }

}  // namespace korvane
