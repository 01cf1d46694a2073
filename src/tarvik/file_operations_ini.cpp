/*
 * Parses INI text into ordered maps of options and answers lookups from them. read hands the text
 * of each file it can open to read_string, which adds to the state left by earlier calls, so
 * several sources layer over one another. While a text is being parsed an option holds a list of
 * lines; join_multiline_values then folds it into one string, which the lookups rely on. items and
 * get merge the defaults with one section through raw_items, and expand references only at that
 * moment, so a reference sees the values of the last text read.
 */
#include "tarvik/file_operations_ini.h"

#include <fmt/format.h>

#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include "tarvik/string_manipulation_text.h"
#include "tarvik/utf8.h"

namespace tarvik {

namespace {

// The option's own value counts as level 1, so levels 1 to 10 are expanded and entering level 11
// throws. This is what stops a value that refers to itself.
constexpr int kMaxInterpolationDepth = 10;

bool is_space(char c) { return text::blanks.find(c) != std::string_view::npos; }

std::string repr(std::string_view s) { return detail::text_repr(s); }

}  // namespace

IniParser::IniParser(IniOptions options) : options_(std::move(options)) {}

std::vector<std::string> IniParser::read(const std::vector<std::string>& files) {
    std::vector<std::string> read_ok;
    for (const auto& f : files) {
        // Binary mode keeps CR LF as it is in the file, so read_string handles line ends the same
        // way on every platform.
        std::ifstream in(f, std::ios::binary);
        if (!in) continue;
        std::stringstream ss;
        ss << in.rdbuf();
        // Parse errors are not caught here: one bad file ends the whole read, and what earlier
        // files stored stays in the parser.
        read_string(ss.str(), f);
        read_ok.push_back(f);
    }
    return read_ok;
}

void IniParser::read_string(std::string_view text, const std::string& source) {
    // Split into lines, each with its line end, so indentation is measured on the raw line.
    std::vector<std::string> lines;
    {
        std::size_t pos = 0;
        while (pos < text.size()) {
            auto nl = text.find('\n', pos);
            // The last line may lack a line end. For "a=1", nl becomes 2, the whole text is taken
            // and pos becomes 3, which ends the loop.
            if (nl == std::string_view::npos) nl = text.size() - 1;
            lines.emplace_back(text.substr(pos, nl - pos + 1));
            pos = nl + 1;
        }
    }
    // Points into sections_ or at defaults_. An ordered_map keeps its entries in a vector, so
    // inserting a section can move the others; the pointer stays good because each insertion below
    // assigns it anew.
    Options* cursect = nullptr;
    std::string sectname;
    std::optional<std::string> optname;
    // Indentation of the latest line that was not a continuation; deeper lines belong to the open
    // option.
    std::size_t indent_level = 0;
    // These two sets live for one call, so strict mode refuses repeats within one text while a
    // later file may reopen a section or replace an option.
    std::set<std::string> sections_added;
    std::set<std::pair<std::string, std::string>> options_added;
    std::vector<std::pair<std::size_t, std::string>> errors;

    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t lineno = i + 1;
        std::string line = lines[i];
        // A CR LF file reads like an LF file.
        if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n') line.erase(line.size() - 2, 1);
        std::size_t comment_start = std::numeric_limits<std::size_t>::max();
        for (const auto& p : options_.inline_comment_prefixes) {
            std::size_t from = 0;
            while (true) {
                const auto idx = line.find(p, from);
                if (idx == std::string::npos) break;
                // An inline prefix counts only at the start of the line or after a blank. With ";"
                // as prefix, "a=b;c ;d" is cut at index 6 and leaves "a=b;c". The minimum over the
                // prefixes keeps the earliest cut.
                if (idx == 0 || is_space(line[idx - 1])) {
                    comment_start = std::min(comment_start, idx);
                    break;
                }
                from = idx + 1;
            }
        }
        const std::string_view stripped = text::strip(line);
        // Tested on the stripped line, so an indented comment is still a comment, even inside a
        // multi-line value.
        for (const auto& p : options_.comment_prefixes)
            if (stripped.starts_with(p)) {
                comment_start = 0;
                break;
            }
        const bool has_comment = comment_start != std::numeric_limits<std::size_t>::max();
        const std::string value(text::strip(std::string_view(line).substr(0, has_comment ? comment_start : line.size())));
        if (value.empty()) {
            if (options_.empty_lines_in_values) {
                // A blank line may sit inside a value and is kept as an empty line; a comment line
                // adds nothing. Blank lines that turn out to be trailing are removed when the
                // lines are joined.
                if (!has_comment && cursect && optname) (*cursect)[*optname].push_back("");
            } else {
                // No indentation exceeds the maximum, so the next line cannot continue the value
                // across the gap.
                indent_level = std::numeric_limits<std::size_t>::max();
            }
            continue;
        }
        std::size_t cur_indent = 0;
        while (cur_indent < line.size() && is_space(line[cur_indent])) ++cur_indent;
        // This test precedes those for headers and delimiters: below an option, a deeper "[x]" or
        // "k=v" is value text. The comparison is with the option's line, not with the previous
        // continuation, so continuation lines may vary in depth.
        if (cursect && optname && cur_indent > indent_level) {
            (*cursect)[*optname].push_back(value);
            continue;
        }
        indent_level = cur_indent;
        // The last bracket closes the name, so "[a]b]" names "a]b" and text after the bracket is
        // ignored. "[]" has close at 1 and is treated as an option line instead.
        const auto close = value.rfind(']');
        if (value.front() == '[' && close != std::string::npos && close > 1) {
            sectname = value.substr(1, close - 1);
            if ((sections_.count(sectname) > 0)) {
                if (options_.strict && sections_added.contains(sectname))
                    throw DuplicateSectionError(fmt::format("While reading from {} [line {:2d}]: section {} already exists",
                                                            repr(source), lineno, repr(sectname)));
                cursect = &sections_[sectname];
                sections_added.insert(sectname);
            } else if (sectname == options_.default_section) {
                // The default section is not entered in sections_added, so it may appear several
                // times even in strict mode. Its options are still checked for repeats.
                cursect = &defaults_;
            } else {
                cursect = &sections_[sectname];
                sections_added.insert(sectname);
            }
            // Without this, an indented line right after the header would be added to the new
            // section under the previous section's option name.
            optname.reset();
            continue;
        }
        if (!cursect)
            throw MissingSectionHeaderError(fmt::format("File contains no section headers.\nfile: {}, line: {}\n{}",
                                                        repr(source), lineno, repr(lines[i])));
        // The option name ends at the first delimiter.
        std::size_t best = std::string::npos, best_len = 0;
        // The earliest delimiter wins whatever its place in the list: "a:b=c" gives name "a" and
        // value "b=c".
        for (const auto& d : options_.delimiters) {
            const auto idx = value.find(d);
            if (idx != std::string::npos && (best == std::string::npos || idx < best)) {
                best = idx;
                best_len = d.size();
            }
        }
        std::string name = best == std::string::npos ? std::string() : std::string(text::rstrip(value.substr(0, best)));
        if (name.empty()) {
            // Bad lines are collected instead of thrown, so one error can report them all.
            errors.emplace_back(lineno, lines[i]);
            continue;
        }
        // get folds its argument the same way; the two must agree or lookups miss.
        name = utf8::lower(name);
        if (options_.strict && options_added.contains({sectname, name}))
            throw DuplicateOptionError(
                fmt::format("While reading from {} [line {:2d}]: option {} in section {} already exists", repr(source),
                            lineno, repr(name), repr(sectname)));
        options_added.insert({sectname, name});
        (*cursect)[name] = Lines{std::string(text::strip(std::string_view(value).substr(best + best_len)))};
        optname = name;
    }
    // Runs before the error is thrown, so the options that did parse are stored in their final
    // form even then.
    join_multiline_values();
    if (!errors.empty()) {
        std::string msg = "Source contains parsing errors: " + repr(source);
        for (const auto& [n, l] : errors) msg += fmt::format("\n\t[line {:2d}]: {}", n, repr(l));
        throw IniParsingError(msg);
    }
}

void IniParser::join_multiline_values() {
    auto join = [](Options& opts) {
        for (auto& [name, lines] : opts) {
            // Values joined by an earlier read have one line and are passed over, which makes
            // repeated calls harmless. The lines "a", "", "b", "" become "a\n\nb".
            if (lines.size() <= 1) continue;
            std::string v;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (i) v += '\n';
                v += lines[i];
            }
            lines = Lines{std::string(text::rstrip(v))};
        }
    };
    join(defaults_);
    for (auto& [name, opts] : sections_) join(opts);
}

std::vector<std::string> IniParser::sections() const {
    std::vector<std::string> out;
    for (const auto& [name, opts] : sections_) out.push_back(name);
    return out;
}

bool IniParser::has_section(const std::string& section) const { return sections_.count(section) > 0; }

ConfigSection IniParser::raw_items(const std::string& section) const {
    ConfigSection d;
    auto add = [&](const Options& opts) {
        for (const auto& [name, lines] : opts) d[name] = lines.empty() ? std::string() : lines.front();
    };
    // Defaults go in first, so the section's own values overwrite them while the keys keep their
    // earlier position in the order.
    add(defaults_);
    if (section != options_.default_section) {
        auto it = sections_.find(section);
        if (it == sections_.end()) throw KeyError("No section: " + repr(section));
        add(it->second);
    }
    return d;
}

ConfigSection IniParser::items(const std::string& section) const {
    ConfigSection d = raw_items(section);
    if (!options_.interpolation) return d;
    ConfigSection out;
    // References are looked up in d, the unexpanded map, so the order of the options does not
    // matter.
    for (const auto& [name, value] : d) out[name] = interpolate(section, name, value, d);
    return out;
}

std::string IniParser::get(const std::string& section, const std::string& option) const {
    const ConfigSection d = raw_items(section);
    const std::string name = utf8::lower(option);
    auto it = d.find(name);
    if (it == d.end()) throw KeyError(fmt::format("No option {} in section: {}", repr(name), repr(section)));
    return options_.interpolation ? interpolate(section, name, it->second, d) : it->second;
}

std::string IniParser::interpolate(const std::string& section, const std::string& option, const std::string& value,
                                   const ConfigSection& map) const {
    std::string out;
    // The value is passed twice: once as the text to consume and once whole, for error messages.
    interpolate_some(section, option, out, value, value, map, 1);
    return out;
}

// Appends the expansion of rest to out and calls itself for referenced values that contain "%".
// With home set to "/u", "%(home)s/x" gives "/u/x". raw stays the outermost value through all
// levels.
void IniParser::interpolate_some(const std::string& section, const std::string& option, std::string& out,
                                 std::string_view rest, const std::string& raw, const ConfigSection& map,
                                 int depth) const {
    if (depth > kMaxInterpolationDepth)
        throw InterpolationDepthError(fmt::format(
            "Recursion limit exceeded in value substitution: option {} in section {} contains an interpolation key "
            "which cannot be substituted in {} steps. Raw value: {}",
            repr(option), repr(section), kMaxInterpolationDepth, repr(raw)));
    while (!rest.empty()) {
        const auto p = rest.find('%');
        if (p == std::string_view::npos) {
            out += rest;
            return;
        }
        out += rest.substr(0, p);
        rest.remove_prefix(p);
        // A "%" at the very end yields '\0' here and so ends in the syntax error below.
        const char c = rest.size() > 1 ? rest[1] : '\0';
        if (c == '%') {
            out += '%';
            rest.remove_prefix(2);
        } else if (c == '(') {
            // In "%(a)s" close is 3, the name is the one character from index 2, and five
            // characters are consumed. A close of 2 means an empty name.
            const auto close = rest.find(')');
            if (close == std::string_view::npos || close == 2 || close + 1 >= rest.size() || rest[close + 1] != 's')
                throw InterpolationSyntaxError(fmt::format("bad interpolation variable reference {}", repr(rest)));
            const std::string var = utf8::lower(rest.substr(2, close - 2));
            rest.remove_prefix(close + 2);
            auto it = map.find(var);
            if (it == map.end())
                throw InterpolationMissingOptionError(fmt::format(
                    "Bad value substitution: option {} in section {} contains an interpolation key {} which is not a "
                    "valid option name. Raw value: {}",
                    repr(option), repr(section), repr(var), repr(raw)));
            if (it->second.find('%') != std::string::npos)
                interpolate_some(section, option, out, it->second, raw, map, depth + 1);
            else
                out += it->second;
        } else {
            throw InterpolationSyntaxError(
                fmt::format("'%' must be followed by '%' or '(', found: {}", repr(rest)));
        }
    }
}

}  // namespace tarvik
