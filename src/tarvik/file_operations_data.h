#pragma once
// Data files: CSV tables, JSON documents and INI configuration files.

#include <nlohmann/json.hpp>

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvik/file_operations_ini.h"
#include "tarvik/namespace.h"

namespace tarvik {

// One CSV field to write: absent (an empty field), a text, a number or a flag.
class CsvValue {
public:
    CsvValue() = default;
    CsvValue(std::nullptr_t) {}
    CsvValue(std::nullopt_t) {}
    CsvValue(const char* s) : text_(s), present_(true) {}
    CsvValue(std::string s) : text_(std::move(s)), present_(true) {}
    CsvValue(std::string_view s) : text_(s), present_(true) {}
    CsvValue(bool b) : text_(b ? "True" : "False"), present_(true) {}
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    CsvValue(T v) : text_(std::to_string(v)), present_(true) {}
    template <std::floating_point T>
    CsvValue(T v) : text_(float_text(static_cast<double>(v))), present_(true) {}

    // The text written between the quotes.
    const std::string& text() const { return text_; }
    bool present() const { return present_; }

private:
    static std::string float_text(double v);
    std::string text_;
    bool present_ = false;
};

using CsvRow = std::vector<CsvValue>;

// Writes every field in double quotes (a quote inside doubled), "," between
// fields and CR LF after every row; the file is replaced.
void list_to_csv(const std::vector<CsvRow>& my_list, const std::filesystem::path& csv_file);

// Reads a CSV file: quoted fields may hold commas, doubled quotes and line
// breaks (read as line feeds); an empty line is an empty row.
std::vector<std::vector<std::string>> csv_to_list(const std::filesystem::path& csv_file);

// Further options of the JSON writer.
struct JsonWriteOptions {
    char indent_char = ' ';
    bool ensure_ascii = true;  // every character outside ASCII as a \u escape
};

// Indented `indent` characters per level (a negative indent: one line), keys
// in stored order, no line feed after the last line.
void save_json(const nlohmann::ordered_json& data, const std::filesystem::path& json_file, int indent = 4,
               JsonWriteOptions options = {});

// Further options of the JSON reader.
struct JsonReadOptions {
    bool ignore_comments = false;
};

// Malformed JSON fails with ValueError carrying the reader's message.
nlohmann::ordered_json load_json(const std::filesystem::path& json_file, JsonReadOptions options = {});

// The files to read: none, one path, or a list of them.
class ConfigFiles {
public:
    ConfigFiles() = default;
    ConfigFiles(std::nullopt_t) {}
    ConfigFiles(const char* one) : ConfigFiles(std::string(one)) {}
    ConfigFiles(std::string one) {
        if (!one.empty()) list_.push_back(std::move(one));
    }
    ConfigFiles(const std::filesystem::path& one) : ConfigFiles(one.string()) {}
    ConfigFiles(std::vector<std::string> many) : list_(std::move(many)) {}
    ConfigFiles(std::initializer_list<std::string> many) : list_(many) {}
    const std::vector<std::string>& list() const { return list_; }

private:
    std::vector<std::string> list_;
};

// Whether to add the configuration files found below a folder: false, true
// (the working folder at load time) or a folder.
class AutoFind {
public:
    AutoFind(bool on = false) : on_(on) {}
    AutoFind(const char* folder) : AutoFind(std::string(folder)) {}
    AutoFind(std::string folder) : on_(!folder.empty()), folder_(std::move(folder)) {}
    AutoFind(const std::filesystem::path& folder) : AutoFind(folder.string()) {}
    bool enabled() const { return on_; }
    // The folder to search; empty means the load-time working folder.
    const std::string& folder() const { return folder_; }

private:
    bool on_ = false;
    std::string folder_;
};

// Section name -> option name -> value, for every section in order of first
// appearance; each section includes the default section's options, and
// references are expanded. Logs "config files to be used: [...]" at INFO.
ConfigDict config_dict(ConfigFiles config_file = {}, AutoFind auto_find = false, bool verify = true,
                       IniOptions options = {});

// The same content as configuration maps, one per section.
ConfigNamespace config_namespace(ConfigFiles config_file = {}, AutoFind auto_find = false, bool verify = true,
                                 IniOptions options = {});

}  // namespace tarvik
