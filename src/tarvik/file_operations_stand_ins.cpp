#include "tarvik/file_operations_stand_ins.h"

#include <filesystem>
#include <system_error>

namespace tarvik::detail {

namespace fs = std::filesystem;

namespace {

std::string current_folder() {
    std::error_code ec;
    auto p = fs::current_path(ec);
    return ec ? std::string() : p.string();
}

// Fixed during static initialisation, i.e. when the library is loaded.
const std::string g_load_time_root = current_folder();

}  // namespace

const std::string& load_time_root() { return g_load_time_root; }

std::string abspath(std::string_view path) {
    fs::path p(path);
    if (p.empty()) p = fs::path(current_folder());
    else if (!p.is_absolute()) p = fs::path(current_folder()) / p;
    std::string out = p.lexically_normal().string();
    const auto root_len = p.root_path().string().size();
    while (out.size() > root_len && out.size() > 1 && (out.back() == '/' || out.back() == fs::path::preferred_separator))
        out.pop_back();
    return out;
}

std::string join_paths_strict(std::string_view first, std::string_view name) {
    std::string base = abspath(first);
    if (name.empty()) return base;
    if (name.front() == '/') return std::string(name);  // an absolute part replaces the base
    if (base.back() != '/' && base.back() != fs::path::preferred_separator) base.push_back(fs::path::preferred_separator);
    base += name;
    return base;
}

}  // namespace tarvik::detail

#include <array>

#include "tarvik/errors.h"
#include "tarvik/string_manipulation_text.h"

namespace tarvik::detail {

bool ConfigNamespace::is_protected(std::string_view name) {
    static constexpr std::array<std::string_view, 20> names = {
        "clear", "copy", "fromkeys", "get",  "items",  "keys",       "pop",      "popitem", "setdefault", "update",
        "values", "to_dict", "tree_view", "bool", "int", "float", "list", "getboolean", "getfloat", "getint"};
    for (auto n : names)
        if (n == name) return true;
    return false;
}

void ConfigNamespace::check_key(const std::string& key) const {
    if (is_protected(key)) throw AttributeError("Key name '" + key + "' is protected");
}

void ConfigNamespace::set(const std::string& key, std::string value) {
    check_key(key);
    for (auto& [k, e] : entries_)
        if (k == key) {
            e = Entry{std::move(value), nullptr};
            return;
        }
    entries_.emplace_back(key, Entry{std::move(value), nullptr});
}

void ConfigNamespace::set(const std::string& key, ConfigNamespace section) {
    check_key(key);
    auto ptr = std::make_shared<ConfigNamespace>(std::move(section));
    for (auto& [k, e] : entries_)
        if (k == key) {
            e = Entry{{}, ptr};
            return;
        }
    entries_.emplace_back(key, Entry{{}, ptr});
}

const ConfigNamespace::Entry* ConfigNamespace::find(std::string_view name) const {
    for (const auto& [k, e] : entries_)
        if (k == name) return &e;
    const std::string lower = utf8_lower(name);
    for (const auto& [k, e] : entries_)
        if (k == lower) return &e;
    return nullptr;
}

bool ConfigNamespace::contains(std::string_view name) const { return find(name) != nullptr; }

const ConfigNamespace& ConfigNamespace::section(std::string_view name) const {
    const Entry* e = find(name);
    if (!e || !e->section) throw AttributeError(std::string(name));
    return *e->section;
}

const std::string& ConfigNamespace::value(std::string_view name) const {
    const Entry* e = find(name);
    if (!e || e->section) throw AttributeError(std::string(name));
    return e->value;
}

std::vector<std::string> ConfigNamespace::keys() const {
    std::vector<std::string> out;
    for (const auto& [k, e] : entries_) out.push_back(k);
    return out;
}

}  // namespace tarvik::detail
