#include "korvane/base/translation_reader.h"

#include <algorithm>
#include <vector>

#include "tarvik/utf8.h"

namespace korvane {

namespace {

// Bytes a YAML reader may take for something other than text: control
// characters but the line feed, and the byte-order mark and the Unicode line
// and paragraph separators (which some readers count as line breaks).
bool has_doubtful_bytes(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 && c != '\n') return true;
        if (c == 0x7f) return true;
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) return true;
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
            return true;
        if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBB &&
            static_cast<unsigned char>(text[i + 2]) == 0xBF)
            return true;
    }
    return false;
}

// A double-quoted scalar that closes on its line, starting at line[pos] == '"';
// only the escapes \" \\ \n \t are taken. Leaves pos after the closing quote;
// `out`, where given, receives the text (most of the table's texts are of
// languages not shown, and are only checked).
bool quoted(std::string_view line, std::size_t& pos, std::string* out) {
    for (std::size_t i = pos + 1;;) {
        std::size_t stop = i;
        while (stop < line.size() && line[stop] != '"' && line[stop] != '\\') ++stop;
        if (stop == line.size()) return false;  // continued on the next line
        if (out) out->append(line.substr(i, stop - i));
        if (line[stop] == '"') {
            pos = stop + 1;
            return true;
        }
        if (stop + 1 == line.size()) return false;
        char escaped = 0;
        switch (line[stop + 1]) {
        case '"': escaped = '"'; break;
        case '\\': escaped = '\\'; break;
        case 'n': escaped = '\n'; break;
        case 't': escaped = '\t'; break;
        default: return false;
        }
        if (out) *out += escaped;
        i = stop + 2;
    }
}

// Nothing, or blanks and a comment, from `pos` to the end of the line.
bool only_comment_left(std::string_view line, std::size_t pos) {
    if (pos == line.size()) return true;
    if (line[pos] != ' ') return false;
    const auto next = line.find_first_not_of(' ', pos);
    return next == std::string_view::npos || line[next] == '#';
}

}  // namespace

std::optional<TranslationMap> read_translations(std::string_view text, std::string_view language) {
    if (has_doubtful_bytes(text) || !tarvik::utf8::is_valid(text)) return std::nullopt;
    TranslationMap table;
    TranslationMap::iterator entry = table.end();  // the entry whose block the lines belong to
    std::size_t indent = 0;                         // its block's indentation, 0 before its first line
    std::vector<std::string_view> codes;            // the codes its block has named
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;

        const auto first = line.find_first_not_of(' ');
        if (first == std::string_view::npos || line[first] == '#') continue;
        std::size_t pos = first;
        if (first == 0) {
            // A new entry: "English text":
            if (line[0] != '"') return std::nullopt;
            std::string key;
            if (!quoted(line, pos, &key) || pos == line.size() || line[pos] != ':' ||
                !only_comment_left(line, pos + 1))
                return std::nullopt;
            entry = table.insert_or_assign(std::move(key), std::nullopt).first;
            indent = 0;
            codes.clear();
            continue;
        }
        // A line of the entry's block: code: "translation"
        if (entry == table.end() || (indent != 0 && first != indent)) return std::nullopt;
        indent = first;
        const auto colon = line.find(':', first);
        if (colon == std::string_view::npos || colon == first || colon - first > 16) return std::nullopt;
        const std::string_view code = line.substr(first, colon - first);
        if (!std::all_of(code.begin(), code.end(), [](char c) { return c >= 'a' && c <= 'z'; })) return std::nullopt;
        // A code named twice: YAML readers keep the first (the shipped table has such entries).
        const bool repeated = std::find(codes.begin(), codes.end(), code) != codes.end();
        if (!repeated) codes.push_back(code);
        pos = line.find_first_not_of(' ', colon + 1);
        if (pos == colon + 1 || pos == std::string_view::npos || line[pos] != '"') return std::nullopt;
        const bool wanted = code == language && !repeated;
        std::string value;
        if (!quoted(line, pos, wanted ? &value : nullptr) || !only_comment_left(line, pos)) return std::nullopt;
        if (wanted) entry->second = std::move(value);
    }
    return table;
}

}  // namespace korvane
