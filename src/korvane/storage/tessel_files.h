#pragma once
// A Tessel in its stored forms: YAML text and files, and JSON files. The
// record itself knows only JSON text; files and YAML are storage's business.

#include <filesystem>
#include <string>
#include <string_view>

#include "korvane/models/tessel.h"

namespace korvane {

// Unreadable input (bad YAML, a top level that is not a map) is a TesselError.
Tessel tessel_from_yaml(std::string_view text);
// Only UTF-8 (with or without a byte-order mark) is read; a missing or
// unreadable file is a TesselError too.
Tessel tessel_from_yaml_file(const std::filesystem::path& path, std::string_view encoding = "utf-8");
Tessel tessel_from_json_file(const std::filesystem::path& path, bool missing_as_empty = false);

// Block style, texts quoted where they would read back as something else.
std::string tessel_to_yaml(const Tessel& tessel);
// Both writers replace the file through a temporary one in the same folder.
void tessel_to_yaml_file(const Tessel& tessel, const std::filesystem::path& path);
void tessel_to_json_file(const Tessel& tessel, const std::filesystem::path& path, int indent = 2);

}  // namespace korvane
