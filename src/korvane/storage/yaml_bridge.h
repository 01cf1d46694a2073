#pragma once
// The one place where YAML meets the JSON values the records use.
//
// Reading types every scalar explicitly: quoted scalars (and !!str) are text;
// plain ones are null (~, null, empty), flags (true/false, yes/no, on/off in
// lower, capitalised or upper case), whole numbers (decimal, 0x hex, 0o octal),
// fractional numbers (including .inf and .nan) and text otherwise; !!int,
// !!float, !!bool and !!null are honoured. Map order is kept.
//
// Writing uses block style and quotes every text that would read back as
// something else ("1024", "yes", "1:1", "null", "~", "2024-01-31", ""), also
// under the older YAML rules other readers apply, and every text that plain
// style cannot carry (indicators, ": ", " #", controls, edge blanks).
//
// Large files (the queue) are read by a direct reader of that block form;
// any other YAML goes through the complete reader, with the same results.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "korvane/models/ordered_json.h"

namespace YAML {
class Node;
}

namespace korvane {

using ordered_json = nlohmann::ordered_json;

// Text that is not YAML, or a YAML value that has no JSON form.
struct YamlError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A list longer than the reader was allowed; none of its entries was built.
struct TooManyEntries : YamlError {
    TooManyEntries(std::size_t entries, std::size_t most);
    std::size_t entries;
    std::size_t most;
};

// Refuses (YamlError) a node that its aliases expand past `max_values` values.
ordered_json yaml_to_json(const YAML::Node& node, std::size_t max_values = 10'000'000);
// The first document of the text; an empty text gives null. A text whose
// aliases add more than a fixed number of values to it is refused before
// anything is built, and so is a number too large for a double (one too
// small to tell from zero reads as zero), and a text holding a control byte
// YAML does not allow (a raw NUL, say), which a reader would otherwise take
// as part of an escape. A list at the top or one level below it (the
// queue's videos) of more than `most_entries` entries is refused
// (TooManyEntries) before its entries are built. What is wrong is told in
// the program's words, with the line and column where it was found.
ordered_json parse_yaml(std::string_view text, std::size_t most_entries = static_cast<std::size_t>(-1));

// Where the entries of one long list go as they are read.
struct ListTaker {
    // The list holds `n` entries; called before any of them is taken, and
    // again should the text be read anew.
    std::function<void(std::size_t n)> begin;
    // Entry `index`, on one of several threads; it may be moved from.
    std::function<void(std::size_t index, ordered_json& entry)> take;
};
// parse_yaml, with each entry of the list under the top-level key `key`
// handed to `taker` as soon as it is read and left null in the value
// returned, so that the list is never held whole beside what is made of it.
// What `take` throws is passed on (the first in entry order).
ordered_json parse_yaml_taking(std::string_view text, std::string_view key, std::size_t most_entries,
                               const ListTaker& taker);
// Reads a UTF-8 file (a byte-order mark is skipped); file failures are
// tarvik::OSError kinds, and a file past `most_bytes` is refused (YamlError)
// before any of it is read.
ordered_json load_yaml_file(const std::filesystem::path& path, std::uintmax_t most_bytes);

std::string dump_yaml(const ordered_json& value);
// The text of the map entry `key`: `value` as it stands at column `col`
// inside a block map, its first line left for the caller to indent. A map's
// text is its entries' texts in order, so a long map can be written an entry
// at a time.
std::string dump_yaml_entry(std::string key, ordered_json value, int col);
// The text of a list's entry `value` whose "- " stands at column `col`
// inside a block list, without the "- " and the blanks before it. A list's
// text is its entries' texts in order, so a long list can be written an
// entry at a time.
std::string dump_yaml_list_entry(const ordered_json& value, int col);
// Replaces the file in one step (file_replacing.h). A text past `most_bytes`,
// which load_yaml_file would refuse to read back, is not written (YamlError).
void save_yaml_file(const std::filesystem::path& path, const ordered_json& value, std::uintmax_t most_bytes);
// The same for a text made of the dumped parts of one value.
void save_yaml_text(const std::filesystem::path& path, const std::string& text, std::uintmax_t most_bytes);

// True when `text` written unquoted would not read back as that text.
bool yaml_needs_quotes(std::string_view text);

// The two readers behind parse_yaml, apart so tests can hold them side by side.
namespace yaml_detail {
// The fast reader of the block form dump_yaml writes; nothing for any text
// outside that form. A number too large to read is refused (YamlError) as
// parse_yaml refuses it: the full reader would only refuse it again.
std::optional<ordered_json> read_block_form(std::string_view text,
                                           std::size_t most_entries = static_cast<std::size_t>(-1));
// The complete YAML reader.
ordered_json read_full(std::string_view text, std::size_t most_entries = static_cast<std::size_t>(-1));
// A plain text that YAML 1.1 reads as a number, date or time, or as a
// boolean, "=" or "<<".
bool old_rules_non_text(std::string_view text);
}  // namespace yaml_detail

}  // namespace korvane
