/*
 * Loads and stores Tessel records by way of whole strings. Readers take in the full file before
 * parsing; writers build the full text before write_file_replacing is called, so a failed dump
 * leaves the old file untouched.
 */
#include "korvane/storage/tessel_files.h"

#include <fstream>
#include <sstream>

#include "korvane/storage/file_replacing.h"
#include "korvane/storage/yaml_bridge.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

namespace {

std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw TesselError("Could not open " + path.string());
    std::ostringstream buf;
    // An empty file sets the fail bit on buf, not on in, so it comes back as empty text.
    buf << in.rdbuf();
    if (in.bad()) throw TesselError("Could not read " + path.string());
    return buf.str();
}

}  // namespace

Tessel tessel_from_yaml(std::string_view text) {
    try {
        return Tessel(parse_yaml(text));
    } catch (const YamlError& e) {
        throw TesselError(e.what());
    }
}

Tessel tessel_from_yaml_file(const std::filesystem::path& path, std::string_view encoding) {
    // The name is only checked, never used to convert: "UTF-8" passes as "utf-8", "latin-1" throws
    // before the file is opened.
    const std::string enc = tarvik::text::lower_ascii(encoding);
    if (enc != "utf-8" && enc != "utf8" && enc != "utf-8-sig" && enc != "utf_8")
        throw TesselError("Unsupported text encoding " + std::string(encoding));
    return tessel_from_yaml(read_all(path));
}

Tessel tessel_from_json_file(const std::filesystem::path& path, bool missing_as_empty) {
    // read_all runs first, so a missing file throws even when missing_as_empty is true.
    return Tessel::from_json(read_all(path), missing_as_empty);
}

std::string tessel_to_yaml(const Tessel& tessel) { return dump_yaml(tessel.json()); }

void tessel_to_yaml_file(const Tessel& tessel, const std::filesystem::path& path) {
    write_file_replacing(path, dump_yaml(tessel.json()));
}

void tessel_to_json_file(const Tessel& tessel, const std::filesystem::path& path, int indent) {
    write_file_replacing(path, tessel.to_json(indent) + "\n");
}

}  // namespace korvane
