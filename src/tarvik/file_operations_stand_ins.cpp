/*
 * Makes path texts absolute and appends a name to them. The joining builds on abspath, which asks
 * for the current folder anew for each relative or empty path. The load-time root is read once
 * instead, so the two differ after the process changes folder.
 */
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
    // The root's length bounds the trimming below: "/a/" becomes "/a", while "/" with its length
    // of 1 stays whole.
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
