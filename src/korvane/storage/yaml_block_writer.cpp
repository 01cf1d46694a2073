/*
 * Appends the YAML text of a JSON value to `out`, walking the value recursively. `node` lays out
 * lists and maps and calls itself for nested ones, passing the column and depth down. Scalars and
 * empty containers go through `scalar`, while keys and strings go through `text`, which picks the
 * plain or the quoted form. Whoever calls `node` has already put the cursor at `col`, and `node`
 * ends what it writes with a newline.
 */
#include "korvane/storage/yaml_block_writer.h"

#include <charconv>
#include <vector>

#include "korvane/storage/yaml_scalars.h"
#include "tarvik/parallel_entries.h"
#include "tarvik/utf8.h"

namespace korvane::yaml_detail {

namespace {

// Writes the highest digit first, padded with zeros: 0x85 with four digits gives 0085. Bits above
// the requested digits are dropped, so the value must fit them.
void put_hex(std::string& out, char tag, unsigned value, int digits) {
    static constexpr char hex[] = "0123456789ABCDEF";
    out += '\\';
    out += tag;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += hex[(value >> shift) & 0xF];
}

void put_quoted(std::string& out, std::string_view s) {
    out += '"';
    std::size_t run = 0;  // start of the characters not yet copied
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') continue;
        std::size_t len = 1;
        char32_t cp = c;
        if (c >= 0x80) {
            const tarvik::utf8::Decoded d = tarvik::utf8::decode(s, i);
            // Bytes that are not UTF-8 are kept as they are.
            if (!d.valid() || !escaped_char(d.code_point)) {
                // Leaves `run` where it is, so these bytes go out with the next copied stretch;
                // the loop's own increment covers the last one.
                i += d.length - 1;
                continue;
            }
            cp = d.code_point;
            len = d.length;
        }
        out.append(s.substr(run, i - run));
        switch (cp) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case 0: out += "\\0"; break;
            default:
                if (cp < 0x80) put_hex(out, 'x', cp, 2);
                else put_hex(out, 'u', cp, 4);
        }
        i += len - 1;
        run = i + 1;
    }
    out.append(s.substr(run));
    out += '"';
}

}  // namespace

void BlockWriter::node(const ordered_json& v, int col, int depth) {
    if (depth > max_depth) throw YamlError("value nested too deep for YAML");
    // An entry in a long list is written by its own writer into its own slot, so tasks share no
    // output and the joining loop restores the order.
    if (v.is_array() && depth <= parallel_depth && v.size() >= parallel_entries) {
        // Each entry's text depends on the entry and its column alone.
        std::vector<std::string> texts(v.size());
        tarvik::for_each_entry(v.size(), [&](std::size_t i) {
            BlockWriter entry;
            entry.node(v[i], col + 2, depth + 1);
            texts[i] = std::move(entry.out);
        });
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (i > 0) out.append(col, ' ');
            out += "- ";
            out += texts[i];
            // Frees the entry's buffer once copied, so the texts and `out` are not both held
            // whole.
            std::string().swap(texts[i]);
        }
    } else if (v.is_array() && !v.empty()) {
        bool first = true;
        for (const auto& item : v) {
            if (!first) out.append(col, ' ');
            first = false;
            out += "- ";
            node(item, col + 2, depth + 1);
        }
    } else if (v.is_object() && !v.empty()) {
        bool first = true;
        for (auto it = v.cbegin(); it != v.cend(); ++it) {
            if (!first) out.append(col, ' ');
            first = false;
            const std::size_t key_start = out.size();
            text(it.key());
            // The length is known only after writing, quotes and escapes included: a quoted key of
            // 999 plain characters takes 1001 bytes and gets the explicit form. Its colon then
            // starts a new line at `col`.
            if (out.size() - key_start > longest_implicit_key) {
                out.insert(key_start, "? ");
                out += '\n';
                out.append(col, ' ');
            }
            out += ':';
            const ordered_json& value = *it;
            // An empty container stays on the key's line, since `[]` or `{}` is written as a
            // scalar.
            if (value.is_structured() && !value.empty()) {
                out += '\n';
                out.append(col + 2, ' ');
                node(value, col + 2, depth + 1);
            } else {
                out += ' ';
                scalar(value);
                out += '\n';
            }
        }
    } else {
        scalar(v);
        out += '\n';
    }
}

void BlockWriter::scalar(const ordered_json& v) {
    // A 64-bit integer takes at most 20 characters, sign included, so the conversions below cannot
    // run out of room.
    char buf[32];
    switch (v.type()) {
        case ordered_json::value_t::null:
            out += '~';
            break;
        case ordered_json::value_t::boolean:
            out += v.get<bool>() ? "true" : "false";
            break;
        case ordered_json::value_t::number_integer: {
            auto res = std::to_chars(buf, buf + sizeof buf, v.get<long long>());
            out.append(buf, res.ptr);
            break;
        }
        case ordered_json::value_t::number_unsigned: {
            auto res = std::to_chars(buf, buf + sizeof buf, v.get<unsigned long long>());
            out.append(buf, res.ptr);
            break;
        }
        case ordered_json::value_t::number_float:
            out += number_text(v.get<double>());
            break;
        case ordered_json::value_t::string:
            text(v.get_ref<const std::string&>());
            break;
        // Only empty containers get here, as `node` writes the others itself.
        case ordered_json::value_t::array:
            out += "[]";
            break;
        case ordered_json::value_t::object:
            out += "{}";
            break;
        default:
            throw YamlError("a value that YAML cannot hold");
    }
}

void BlockWriter::text(std::string_view s) {
    if (plain_form_ok(s) && !yaml_needs_quotes(s)) out.append(s);
    else put_quoted(out, s);
}

}  // namespace korvane::yaml_detail
