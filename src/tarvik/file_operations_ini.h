#pragma once
// INI reader: [sections], name=value or name: value options, "#" and ";"
// comment lines, indented continuation lines, a DEFAULT section whose options
// apply to every section, %(name)s references and "%%" for a percent sign.
// Option names are folded to lower case; section names keep their case.

#include <nlohmann/ordered_map.hpp>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tarvik/errors.h"

namespace tarvik {

// Every failure of the INI reader.
struct IniError : ValueError {
    using ValueError::ValueError;
};
// A section named twice in one file.
struct DuplicateSectionError : IniError {
    using IniError::IniError;
};
// An option named twice in one section of one file.
struct DuplicateOptionError : IniError {
    using IniError::IniError;
};
// Lines that are neither sections, options, comments nor continuations.
struct IniParsingError : IniError {
    using IniError::IniError;
};
// An option before the first section header.
struct MissingSectionHeaderError : IniParsingError {
    using IniParsingError::IniParsingError;
};
struct InterpolationError : IniError {
    using IniError::IniError;
};
// A %(name)s reference to an option that is not there.
struct InterpolationMissingOptionError : InterpolationError {
    using InterpolationError::InterpolationError;
};
// A "%" that is neither "%%" nor a well-formed reference.
struct InterpolationSyntaxError : InterpolationError {
    using InterpolationError::InterpolationError;
};
// References nested more than ten deep (a reference cycle, usually).
struct InterpolationDepthError : InterpolationError {
    using InterpolationError::InterpolationError;
};

using ConfigSection = nlohmann::ordered_map<std::string, std::string>;
using ConfigDict = nlohmann::ordered_map<std::string, ConfigSection>;

struct IniOptions {
    std::vector<std::string> delimiters = {"=", ":"};
    std::vector<std::string> comment_prefixes = {"#", ";"};
    std::vector<std::string> inline_comment_prefixes = {};
    bool strict = true;  // refuse repeated sections and options within one file
    bool empty_lines_in_values = true;
    std::string default_section = "DEFAULT";
    bool interpolation = true;
};

class IniParser {
public:
    explicit IniParser(IniOptions options = {});

    // Reads the files in order, passing over those that cannot be opened;
    // returns the ones read. A later file's value replaces an earlier one.
    std::vector<std::string> read(const std::vector<std::string>& files);
    void read_string(std::string_view text, const std::string& source = "<string>");

    // Section names in order of first appearance (the default section not among them).
    std::vector<std::string> sections() const;
    bool has_section(const std::string& section) const;
    // The default options, then the section's own, with references expanded.
    ConfigSection items(const std::string& section) const;
    // One option, with references expanded; KeyError when missing.
    std::string get(const std::string& section, const std::string& option) const;

private:
    using Lines = std::vector<std::string>;
    using Options = nlohmann::ordered_map<std::string, Lines>;
    std::string interpolate(const std::string& section, const std::string& option, const std::string& value,
                            const ConfigSection& map) const;
    void interpolate_some(const std::string& section, const std::string& option, std::string& out,
                          std::string_view rest, const std::string& raw, const ConfigSection& map, int depth) const;
    ConfigSection raw_items(const std::string& section) const;
    void join_multiline_values();

    IniOptions options_;
    Options defaults_;
    nlohmann::ordered_map<std::string, Options> sections_;
};

}  // namespace tarvik
