/*
 * Reads and writes CSV, JSON and INI data as whole files, turning failures of the C file calls
 * into OS errors that carry the path. Writers open the target in "wb" mode, send text through
 * `write_all` and flush before returning; readers take the complete content from `read_all` and
 * parse it in memory. Configuration loading gathers a list of file names, lets `IniParser` read
 * them, and copies the sections into a `ConfigDict`, from which the namespace form is then built.
 */
#include "tarvik/file_operations_data.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "tarvik/c_file.h"
#include "tarvik/errors.h"
#include "tarvik/file_operations_tree.h"
#include "tarvik/library_log.h"
#include "tarvik/log.h"
#include "tarvik/string_manipulation_text.h"

namespace tarvik {

namespace fs = std::filesystem;

namespace {

// Must be called right after the failing call. errno is copied first because building the message
// may itself change it.
[[noreturn]] void raise_errno(const fs::path& p) {
    const int err = errno;
    raise_os_error(err, fmt::format("{}: {}", std::strerror(err), p.string()));
}

using detail::File;

File open_file(const fs::path& p, const char* mode) {
    File f(std::fopen(p.c_str(), mode));
    if (!f) raise_errno(p);
    return f;
}

void write_all(std::FILE* f, std::string_view s, const fs::path& p) {
    // A short count is the only sign of failure here; an empty string writes 0 of 0 bytes and
    // passes.
    if (std::fwrite(s.data(), 1, s.size(), f) != s.size()) raise_errno(p);
}

std::string read_all(const fs::path& p) {
    File f = open_file(p, "rb");
    std::string out;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) out.append(buf, n);
    // `fread` returns 0 both at the end of the file and on an error, so only `ferror` tells a
    // complete read from a broken one.
    if (std::ferror(f.get())) raise_errno(p);
    return out;
}

}  // namespace

std::string CsvValue::float_text(double v) { return detail::float_repr(v); }

// An absent value has an empty text and is written as "", just like an empty string. A row without
// fields writes only its line end, which `csv_to_list` reads back as an empty row. The field a"b
// is written as "a""b".
void list_to_csv(const std::vector<CsvRow>& my_list, const fs::path& csv_file) {
    File f = open_file(csv_file, "wb");
    for (const auto& row : my_list) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i) line += ',';
            line += '"';
            for (char c : row[i].text()) {
                if (c == '"') line += '"';
                line += c;
            }
            line += '"';
        }
        line += "\r\n";
        write_all(f.get(), line, csv_file);
    }
    // Output is buffered, so a full disk may show up only here; without the flush that error would
    // go unreported.
    if (std::fflush(f.get()) != 0) raise_errno(csv_file);
}

// Works in two passes: line ends are unified first, then a state machine walks the text one
// character at a time. Text ending in a line feed is back at StartRecord, so it adds no extra row,
// and an empty file gives no rows.
std::vector<std::vector<std::string>> csv_to_list(const fs::path& csv_file) {
    // Line ends of any kind read as line feeds, inside quoted fields too.
    std::string text;
    {
        const std::string raw = read_all(csv_file);
        text.reserve(raw.size());
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\r') {
                text += '\n';
                // Skips the line feed of a CR LF pair, which would otherwise count as a second
                // line end.
                if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
            } else {
                text += raw[i];
            }
        }
    }
    // StartRecord means nothing of the row has been read yet, while StartField follows a comma and
    // so already owes one more field, even an empty one.
    enum class S { StartRecord, StartField, InField, InQuoted, QuoteInQuoted };
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> fields;
    std::string field;
    S state = S::StartRecord;
    auto save_field = [&] {
        fields.push_back(std::move(field));
        // A moved-from string has an unspecified value, so it is cleared before the next field is
        // collected.
        field.clear();
    };
    auto end_record = [&] {
        rows.push_back(std::move(fields));
        fields.clear();
        state = S::StartRecord;
    };
    for (char c : text) {
        switch (state) {
            case S::StartRecord:
                if (c == '\n') {
                    end_record();
                    break;
                }
                state = S::StartField;
                // The first character of a row is also the first of its first field, so it is
                // handled again below.
                [[fallthrough]];
            case S::StartField:
                if (c == '\n') {
                    // A line feed straight after a comma still closes a field: "a," gives the two
                    // fields "a" and "".
                    save_field();
                    end_record();
                } else if (c == '"') {
                    state = S::InQuoted;
                } else if (c == ',') {
                    save_field();
                } else {
                    field += c;
                    state = S::InField;
                }
                break;
            // A quote in a field that did not start with one is plain text and is kept.
            case S::InField:
                if (c == '\n') {
                    save_field();
                    end_record();
                } else if (c == ',') {
                    save_field();
                    state = S::StartField;
                } else {
                    field += c;
                }
                break;
            case S::InQuoted:
                // This quote may close the field or be the first of a doubled pair; the next
                // character decides.
                if (c == '"') state = S::QuoteInQuoted;
                else field += c;
                break;
            case S::QuoteInQuoted:
                if (c == '"') {
                    field += '"';
                    state = S::InQuoted;
                } else if (c == ',') {
                    save_field();
                    state = S::StartField;
                } else if (c == '\n') {
                    save_field();
                    end_record();
                } else {
                    // Text after a closing quote belongs to the same field.
                    field += c;
                    state = S::InField;
                }
                break;
        }
    }
    // A last row without its line end (or a quote left open) still counts.
    if (state != S::StartRecord) {
        save_field();
        end_record();
    }
    return rows;
}

void save_json(const nlohmann::ordered_json& data, const fs::path& json_file, int indent, JsonWriteOptions options) {
    // The text is built before the file is opened: `dump` throws on strings that are not valid
    // UTF-8, and by then "wb" would have emptied the old file.
    const std::string text = data.dump(indent, options.indent_char, options.ensure_ascii);
    File f = open_file(json_file, "wb");
    write_all(f.get(), text, json_file);
    if (std::fflush(f.get()) != 0) raise_errno(json_file);
}

nlohmann::ordered_json load_json(const fs::path& json_file, JsonReadOptions options) {
    const std::string text = read_all(json_file);
    try {
        return nlohmann::ordered_json::parse(text, nullptr, true, options.ignore_comments);
    } catch (const nlohmann::json::exception& e) {
        // A syntax error, and also a number no double holds (out_of_range).
        throw ValueError(e.what());
    }
}

namespace {

std::string list_display(const std::vector<std::string>& v) {
    std::string out = "[";
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i) out += ", ";
        out += detail::text_repr(v[i]);
    }
    return out + "]";
}

}  // namespace

// Files found by the search come after the ones given, and the parser receives them in that order.
ConfigDict config_dict(ConfigFiles config_file, AutoFind auto_find, bool verify, IniOptions options) {
    std::vector<std::string> files = config_file.list();
    if (auto_find.enabled()) {
        const std::string folder = auto_find.folder().empty() ? current_root().string() : auto_find.folder();
        for (auto& f : find_files_list<std::string>(folder, {.ext = {".cfg", ".config", ".ini"}}))
            files.push_back(std::move(f));
    }
    // Logged before the existence check, so the list can name files that are then skipped.
    log().info(fmt::format("config files to be used: {0}", list_display(files)));

    std::vector<std::string> to_read;
    for (const auto& f : files) {
        std::error_code ec;
        // With `verify` off, missing paths go to the parser too. A path whose status cannot be
        // read counts as missing instead of throwing.
        if (!verify || fs::exists(f, ec)) to_read.push_back(f);
    }
    IniParser parser(std::move(options));
    parser.read(to_read);
    ConfigDict out;
    for (const auto& s : parser.sections()) out[s] = parser.items(s);
    return out;
}

ConfigNamespace config_namespace(ConfigFiles config_file, AutoFind auto_find, bool verify, IniOptions options) {
    const ConfigDict d = config_dict(std::move(config_file), std::move(auto_find), verify, std::move(options));
    ConfigNamespace result;
    for (const auto& [section, values] : d) {
        ConfigNamespace s;
        for (const auto& [name, value] : values) s.set_attr(name, value);
        // The section is moved in, so this has to come after all its options are set.
        result.set_attr(section, std::move(s));
    }
    return result;
}

}  // namespace tarvik
