/*
 * Turns YAML text into ordered JSON values and back, and reads and replaces files on disk. Reading
 * runs from load_yaml_file through parse_yaml to convert, which walks the node tree and asks
 * resolve_plain what an unquoted text means. Writing runs from save_yaml_file through dump_yaml to
 * emit, then to write_file_replacing. The two directions meet in resolve_plain: yaml_needs_quotes
 * uses it to find texts that would be read back as something else, so a change to the reading
 * rules also changes which texts are quoted.
 */
#include "korvane/yaml_bridge.h"

#include <yaml-cpp/yaml.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <regex>
#include <sstream>
#include <system_error>

#include "korvane/models/record.h"
#include "tarvik/errors.h"

namespace korvane {

namespace {

constexpr int max_depth = 512;

// An empty text is refused, so a lone "+" is not taken for a number once its sign is removed.
bool all_of(std::string_view s, bool (*pred)(char)) {
    if (s.empty()) return false;
    for (char c : s)
        if (!pred(c)) return false;
    return true;
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_oct(char c) { return c >= '0' && c <= '7'; }

bool one_of(std::string_view s, std::initializer_list<std::string_view> words) {
    for (auto w : words)
        if (s == w) return true;
    return false;
}

// The empty text counts as null, so an empty string must be quoted to come back as a string.
bool is_null_word(std::string_view s) { return one_of(s, {"", "~", "null", "Null", "NULL"}); }

std::optional<bool> bool_word(std::string_view s) {
    if (one_of(s, {"true", "True", "TRUE", "yes", "Yes", "YES", "on", "On", "ON"})) return true;
    if (one_of(s, {"false", "False", "FALSE", "no", "No", "NO", "off", "Off", "OFF"})) return false;
    return std::nullopt;
}

// Decimal, 0x hex or 0o octal whole numbers.
std::optional<ordered_json> whole_number(std::string_view s) {
    // The sign is taken off here and applied at the end, because std::from_chars accepts no
    // leading "+".
    std::string_view body = s;
    bool negative = false;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    int base = 10;
    // Equal sizes mean that no sign was removed: 0x1F gives 31 and 0o17 gives 15, while +0x1F
    // fails the digit test and ends up as text. A bare leading zero stays decimal, so 017 is 17.
    if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'o') && body.size() == s.size()) {
        base = body[1] == 'x' ? 16 : 8;
        body.remove_prefix(2);
        if (!all_of(body, base == 16 ? is_hex : is_oct)) return std::nullopt;
    } else if (!all_of(body, is_digit)) {
        return std::nullopt;
    }
    unsigned long long u = 0;
    auto res = std::from_chars(body.data(), body.data() + body.size(), u, base);
    if (res.ec == std::errc() && res.ptr == body.data() + body.size()) {
        // Values up to 9223372036854775807 are stored signed; larger ones without a minus are
        // stored unsigned while they fit, so 9223372036854775808 stays exact.
        constexpr auto max = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
        if (!negative && u > max) return ordered_json(u);
        if (u <= max) {
            const auto v = static_cast<long long>(u);
            return ordered_json(negative ? -v : v);
        }
    }
    // Too large for 64 bits: keep its value as a fraction-capable number.
    double d = 0;
    std::from_chars(body.data(), body.data() + body.size(), d);
    return ordered_json(negative ? -d : d);
}

// Checks the shape by hand before converting, because std::from_chars would also take words such
// as "inf" and may stop before the end.
std::optional<ordered_json> fractional_number(std::string_view s) {
    std::string_view body = s;
    bool negative = false;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (one_of(body, {".inf", ".Inf", ".INF"}))
        return ordered_json(negative ? -std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::infinity());
    if (body.size() == s.size() && one_of(body, {".nan", ".NaN", ".NAN"}))
        return ordered_json(std::numeric_limits<double>::quiet_NaN());
    // [0-9]+(.[0-9]*)? | .[0-9]+, then an optional exponent.
    std::size_t i = 0, int_digits = 0, frac_digits = 0;
    while (i < body.size() && is_digit(body[i])) ++i, ++int_digits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && is_digit(body[i])) ++i, ++frac_digits;
    }
    // A lone "." has no digits on either side and is text; "5." and ".5" both pass.
    if (int_digits == 0 && frac_digits == 0) return std::nullopt;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < body.size() && is_digit(body[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return std::nullopt;
    }
    // Anything left over makes it text: "1.2.3" stops at its second dot, index 3 of 5.
    if (i != body.size()) return std::nullopt;
    double d = 0;
    auto res = std::from_chars(body.data(), body.data() + body.size(), d);
    if (res.ec == std::errc::result_out_of_range) d = std::numeric_limits<double>::infinity();
    else if (res.ec != std::errc()) return std::nullopt;
    return ordered_json(negative ? -d : d);
}

// The order matters: fractional_number also accepts "12" and would make it 12.0, so whole_number
// goes first. The first-character test spares ordinary words both parsers.
ordered_json resolve_plain(std::string_view s) {
    if (is_null_word(s)) return nullptr;
    if (auto b = bool_word(s)) return *b;
    if (!s.empty() && (is_digit(s.front()) || s.front() == '+' || s.front() == '-' || s.front() == '.')) {
        if (auto n = whole_number(s)) return *n;
        if (auto f = fractional_number(s)) return *f;
    }
    return std::string(s);
}

ordered_json convert(const YAML::Node& node, int depth) {
    // An alias can point back at a node that contains it; without this limit the recursion would
    // not end.
    if (depth > max_depth) throw YamlError("YAML nesting too deep (or a recursive alias)");
    switch (node.Type()) {
        case YAML::NodeType::Undefined:
        case YAML::NodeType::Null:
            return nullptr;
        case YAML::NodeType::Scalar: {
            const std::string& tag = node.Tag();
            const std::string& text = node.Scalar();
            // yaml-cpp gives quoted scalars the tag "!", so a quoted 5 stays text while a bare 5
            // reaches resolve_plain. A bool, int or float tag whose text does not fit fails
            // instead of falling back to a string.
            if (tag == "!" || tag == "tag:yaml.org,2002:str") return text;
            if (tag == "tag:yaml.org,2002:null") return nullptr;
            if (tag == "tag:yaml.org,2002:bool") {
                if (auto b = bool_word(text)) return *b;
                throw YamlError("not a flag: \"" + text + "\"");
            }
            if (tag == "tag:yaml.org,2002:int") {
                if (auto n = whole_number(text)) return *n;
                throw YamlError("not a whole number: \"" + text + "\"");
            }
            if (tag == "tag:yaml.org,2002:float") {
                // Whole forms are tried first and widened, so 5 gives 5.0 and 0x10 gives 16.0.
                if (auto n = whole_number(text)) return n->get<double>();
                if (auto f = fractional_number(text)) return *f;
                throw YamlError("not a number: \"" + text + "\"");
            }
            return resolve_plain(text);
        }
        case YAML::NodeType::Sequence: {
            ordered_json arr = ordered_json::array();
            auto& items = arr.get_ref<ordered_json::array_t&>();
            items.reserve(node.size());
            for (const auto& child : node) items.push_back(convert(child, depth + 1));
            return arr;
        }
        case YAML::NodeType::Map: {
            ordered_json obj = ordered_json::object();
            for (const auto& kv : node) {
                // JSON keys are texts, so a scalar key is taken as written, without resolve_plain:
                // 1 becomes "1" and yes stays "yes".
                if (!kv.first.IsScalar() && !kv.first.IsNull()) throw YamlError("a map key that is not a scalar");
                // A repeated key keeps its first position and takes the later value.
                obj[kv.first.IsNull() ? std::string("null") : kv.first.Scalar()] = convert(kv.second, depth + 1);
            }
            return obj;
        }
    }
    return nullptr;
}

// The older rules (YAML 1.1) read more plain texts as non-texts; quoting those
// too keeps the files readable by any YAML reader.
bool old_rules_non_text(std::string_view s) {
    if (one_of(s, {"y", "Y", "n", "N", "=", "<<"})) return true;
    if (s.empty()) return false;
    const char c = s.front();
    // Each pattern below starts with a digit, a sign or a dot, so other texts skip the costly
    // regex.
    if (!(is_digit(c) || c == '+' || c == '-' || c == '.')) return false;
    static const std::regex patterns(
        // whole numbers: binary, octal, decimal with "_", hex, base 60
        "[-+]?0b[0-1_]+|[-+]?0[0-7_]+|[-+]?(0|[1-9][0-9_]*)|[-+]?0x[0-9a-fA-F_]+|[-+]?[1-9][0-9_]*(:[0-5]?[0-9])+"
        // fractional numbers
        "|[-+]?([0-9][0-9_]*)?\\.[0-9_.]*([eE][-+]?[0-9]+)?|[-+]?[0-9][0-9_]*(:[0-5]?[0-9])+\\.[0-9_]*"
        "|[-+]?\\.(inf|Inf|INF)|\\.(nan|NaN|NAN)"
        // dates and times
        "|[0-9]{4}-[0-9]{2}-[0-9]{2}"
        "|[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}([Tt]|[ \\t]+)[0-9]{1,2}:[0-9]{2}:[0-9]{2}(\\.[0-9]*)?"
        "(([ \\t]*)Z|[-+][0-9]{1,2}(:[0-9]{2})?)?",
        std::regex::ECMAScript | std::regex::optimize);
    // The whole text has to match: 1_000 and 12:30 do, 12:75 does not.
    return std::regex_match(s.begin(), s.end(), patterns);
}

// Infinity and not-a-number are handled first, as they must not get a fraction part. Below, "5"
// becomes "5.0" and "1e20" becomes "1.0e20"; whole_number would otherwise claim the 5 on reading.
std::string number_text(double d) {
    if (std::isnan(d)) return ".nan";
    if (std::isinf(d)) return d < 0 ? "-.inf" : ".inf";
    std::string text = Number(d).str();
    // A fraction part keeps the value fractional for every reader.
    if (text.find('.') == std::string::npos) {
        auto e = text.find('e');
        if (e != std::string::npos) text.insert(e, ".0");
        else text += ".0";
    }
    return text;
}

void emit_text(YAML::Emitter& e, const std::string& s) {
    if (yaml_needs_quotes(s)) e << YAML::DoubleQuoted << s;
    else e << s;
}

void emit(YAML::Emitter& e, const ordered_json& v, int depth) {
    // The same limit as in convert, so nesting that is accepted here is also accepted on reading.
    if (depth > max_depth) throw YamlError("value nested too deep for YAML");
    switch (v.type()) {
        case ordered_json::value_t::null:
            e << YAML::Null;
            break;
        case ordered_json::value_t::boolean:
            e << v.get<bool>();
            break;
        case ordered_json::value_t::number_integer:
            e << v.get<long long>();
            break;
        case ordered_json::value_t::number_unsigned:
            e << v.get<unsigned long long>();
            break;
        case ordered_json::value_t::number_float:
            e << number_text(v.get<double>());
            break;
        case ordered_json::value_t::string:
            emit_text(e, v.get_ref<const std::string&>());
            break;
        case ordered_json::value_t::array:
            // Block style has nothing to show for an empty collection, so it is written in flow
            // style, as [] here and {} below.
            if (v.empty()) {
                e << YAML::Flow << YAML::BeginSeq << YAML::EndSeq;
                break;
            }
            e << YAML::BeginSeq;
            for (const auto& item : v) emit(e, item, depth + 1);
            e << YAML::EndSeq;
            break;
        case ordered_json::value_t::object:
            if (v.empty()) {
                e << YAML::Flow << YAML::BeginMap << YAML::EndMap;
                break;
            }
            e << YAML::BeginMap;
            for (auto it = v.cbegin(); it != v.cend(); ++it) {
                e << YAML::Key;
                emit_text(e, it.key());
                e << YAML::Value;
                emit(e, *it, depth + 1);
            }
            e << YAML::EndMap;
            break;
        default:
            throw YamlError("a value that YAML cannot hold");
    }
    // yaml-cpp records a misuse in the emitter instead of throwing, so the state is checked after
    // each value.
    if (!e.good()) throw YamlError("YAML writing failed: " + e.GetLastError());
}

std::string_view without_bom(std::string_view text) {
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return text;
}

}  // namespace

// Finds texts that would change type on reading: "true" is caught by the first test, "y" by the
// second. Quoting needed for punctuation is left to yaml-cpp.
bool yaml_needs_quotes(std::string_view text) {
    if (!resolve_plain(text).is_string()) return true;
    return old_rules_non_text(text);
}

ordered_json yaml_to_json(const YAML::Node& node) { return convert(node, 0); }

// Parser exceptions become YamlError here; errors from the conversion pass through as they are. An
// empty text gives null.
ordered_json parse_yaml(std::string_view text) {
    text = without_bom(text);
    YAML::Node node;
    try {
        node = YAML::Load(std::string(text));
    } catch (const YAML::Exception& e) {
        throw YamlError(std::string("Invalid YAML: ") + e.what());
    }
    return yaml_to_json(node);
}

// Binary mode brings the bytes to parse_yaml untouched. A stream failure may leave errno at 0,
// hence the fallback codes.
ordered_json load_yaml_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) tarvik::raise_os_error(errno ? errno : ENOENT, "Could not read " + records::path_text(path));
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad()) tarvik::raise_os_error(errno ? errno : EIO, "Could not read " + records::path_text(path));
    return parse_yaml(buf.str());
}

std::string dump_yaml(const ordered_json& value) {
    YAML::Emitter e;
    e.SetIndent(2);
    emit(e, value, 0);
    std::string out = e.c_str();
    out += '\n';
    return out;
}

// Writes a temporary file and renames it over the target, so a reader finds the old content or the
// new, not half a file. A failed write or rename removes the temporary file and leaves the target
// as it was.
void write_file_replacing(const std::filesystem::path& path, std::string_view content) {
    namespace fs = std::filesystem;
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    // The temporary file has to be in the target's own folder, because a rename cannot cross file
    // systems.
    const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    // A 64-bit number has at most 16 hex digits. std::to_chars adds no terminating zero, so
    // res.ptr marks the end.
    char suffix[17];
    auto res = std::to_chars(suffix, suffix + 16, rng(), 16);
    const fs::path tmp = dir / ("." + path.filename().string() + "." + std::string(suffix, res.ptr) + ".tmp");
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) tarvik::raise_os_error(errno ? errno : EIO, "Could not write " + records::path_text(tmp));
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.flush();
        if (!out) {
            // Kept before close and remove, which can both overwrite errno.
            const int err = errno ? errno : EIO;
            out.close();
            std::error_code ignore;
            fs::remove(tmp, ignore);
            tarvik::raise_os_error(err, "Could not write " + records::path_text(tmp));
        }
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) {
        std::error_code ignore;
        fs::remove(tmp, ignore);
        tarvik::raise_os_error(ec.value(), "Could not replace " + records::path_text(path));
    }
}

// The text is built first, so a value that cannot be written throws before the disk is touched.
void save_yaml_file(const std::filesystem::path& path, const ordered_json& value) {
    write_file_replacing(path, dump_yaml(value));
}

}  // namespace korvane
