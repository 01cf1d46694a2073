#include "korvane/models/tessel.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "korvane/storage/yaml_bridge.h"
#include "tarvik/errors.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

namespace {

std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw TesselError("Could not open " + path.string());
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad()) throw TesselError("Could not read " + path.string());
    return buf.str();
}

const Tessel::json_type& empty_text() {
    static const Tessel::json_type empty = "";
    return empty;
}

}  // namespace

Tessel::Tessel(json_type value, bool missing_as_empty) : value_(std::move(value)), missing_as_empty_(missing_as_empty) {
    if (value_.is_null()) value_ = json_type::object();
    if (!value_.is_object()) throw TesselError("A Tessel holds a map, not " + std::string(value_.type_name()));
}

Tessel Tessel::from_json(std::string_view text, bool missing_as_empty) {
    json_type parsed;
    try {
        parsed = json_type::parse(text);
    } catch (const json_type::exception& e) {
        throw TesselError(std::string("Invalid JSON: ") + e.what());
    }
    return Tessel(std::move(parsed), missing_as_empty);
}

Tessel Tessel::from_json_file(const std::filesystem::path& path, bool missing_as_empty) {
    return from_json(read_all(path), missing_as_empty);
}

Tessel Tessel::from_yaml(std::string_view text) {
    try {
        return Tessel(parse_yaml(text));
    } catch (const YamlError& e) {
        throw TesselError(e.what());
    }
}

Tessel Tessel::from_yaml_file(const std::filesystem::path& path, std::string_view encoding) {
    const std::string enc = tarvik::text::lower_ascii(encoding);
    if (enc != "utf-8" && enc != "utf8" && enc != "utf-8-sig" && enc != "utf_8")
        throw TesselError("Unsupported text encoding " + std::string(encoding));
    return from_yaml(read_all(path));
}

std::string Tessel::to_yaml() const { return dump_yaml(value_); }

void Tessel::to_yaml_file(const std::filesystem::path& path) const { save_yaml_file(path, value_); }

std::string Tessel::to_json(int indent) const { return value_.dump(indent); }

void Tessel::to_json_file(const std::filesystem::path& path, int indent) const {
    write_file_replacing(path, value_.dump(indent) + "\n");
}

const Tessel::json_type& Tessel::operator[](std::string_view name) const {
    auto it = value_.find(name);
    if (it != value_.end()) return *it;
    if (missing_as_empty_) return empty_text();
    throw tarvik::KeyError(std::string(name));
}

Tessel::json_type& Tessel::operator[](std::string_view name) {
    auto it = value_.find(name);
    if (it != value_.end()) return *it;
    throw tarvik::KeyError(std::string(name));
}

Tessel& Tessel::set(std::string_view name, json_type value) {
    auto it = value_.find(name);
    if (it != value_.end()) *it = std::move(value);
    else value_[std::string(name)] = std::move(value);
    return *this;
}

Tessel::json_type Tessel::get(std::string_view name, json_type fallback) const {
    auto it = value_.find(name);
    return it == value_.end() ? std::move(fallback) : *it;
}

}  // namespace korvane
