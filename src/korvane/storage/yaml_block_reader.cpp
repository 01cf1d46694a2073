#include "korvane/storage/yaml_block_reader.h"

#include <vector>

#include "korvane/storage/yaml_block_writer.h"
#include "korvane/storage/yaml_scalars.h"
#include "tarvik/parallel_entries.h"
#include "tarvik/utf8.h"

namespace korvane::yaml_detail {

namespace {

// Reads the block form BlockWriter writes (and hand-written text of the same
// shape) without building a YAML node tree. Anything outside that form makes
// it give up, and the full reader takes the text instead; so every text it
// does accept reads exactly as the full reader would read it.
class BlockReader {
public:
    BlockReader(std::string_view text, std::size_t most_entries, const ListTaker* taker = nullptr,
                std::string_view taken_key = {})
        : s_(text), most_entries_(most_entries), taker_(taker), taken_key_(taken_key) {}

    std::optional<ordered_json> read() {
        try {
            if (s_.empty() || peek_indent() != 0) return std::nullopt;
            ordered_json v = node(0, 0);
            if (pos_ != s_.size()) return std::nullopt;
            return v;
        } catch (const GiveUp&) {
            return std::nullopt;
        }
    }

private:
    struct GiveUp {};
    [[noreturn]] static void give_up() { throw GiveUp{}; }

    char at(std::size_t i) const { return i < s_.size() ? s_[i] : '\n'; }
    bool dash_entry() const { return at(pos_) == '-' && pos_ + 1 < s_.size() && s_[pos_ + 1] == ' '; }
    std::size_t line_end() const {
        const auto e = s_.find('\n', pos_);
        return e == std::string_view::npos ? s_.size() : e;
    }

    // Indentation of the line at the cursor; -1 at the end of the text.
    int peek_indent() const {
        if (pos_ >= s_.size()) return -1;
        std::size_t p = pos_;
        while (p < s_.size() && s_[p] == ' ') ++p;
        // Blank lines, comments, tabs and CR line ends are left to the full reader.
        if (p == s_.size() || s_[p] == '\n' || s_[p] == '#' || s_[p] == '\t' || s_[p] == '\r') give_up();
        return static_cast<int>(p - pos_);
    }

    void end_line() {
        if (pos_ == s_.size()) return;
        if (s_[pos_] != '\n') give_up();
        ++pos_;
    }

    // The cursor is at column `col`, where the node starts.
    ordered_json node(int col, int depth) {
        const bool take = std::exchange(taking_, false);
        if (depth > max_depth) give_up();
        if (dash_entry()) return list(col, depth, take);
        if (explicit_key_entry()) return map(col, depth, explicit_key(col));
        const std::size_t end = line_end();
        if (at(pos_) == '"') {
            const std::size_t start = pos_;
            std::string text = quoted(end);
            if (pos_ == end) {
                end_line();
                return text;
            }
            if (s_[pos_] == ':' && pos_ - start <= longest_implicit_key) return map(col, depth, std::move(text));
            give_up();
        }
        if (auto key = plain_key(end)) return map(col, depth, std::move(*key));
        ordered_json v = inline_value(end);
        end_line();
        return v;
    }

    // `take`: the entries go to the taker.
    ordered_json list(int col, int depth, bool take = false) {
        if (depth <= parallel_depth)
            if (auto entries = entry_bounds(col); entries.size() >= parallel_entries) {
                if (entries.size() - 1 > most_entries_) throw TooManyEntries(entries.size() - 1, most_entries_);
                return list_apart(col, depth, entries, take);
            }
        ordered_json arr = ordered_json::array();
        auto& items = arr.get_ref<ordered_json::array_t&>();
        while (true) {
            pos_ += 2;
            if (at(pos_) == ' ') give_up();
            items.push_back(node(col + 2, depth + 1));
            const int next = peek_indent();
            if (next < col) break;
            if (next > col) give_up();
            pos_ += static_cast<std::size_t>(next);
            if (!dash_entry()) give_up();
        }
        // A short list: read whole, then handed over.
        if (take) {
            taker_->begin(items.size());
            for (std::size_t k = 0; k < items.size(); ++k) {
                taker_->take(k, items[k]);
                items[k] = nullptr;
            }
        }
        return arr;
    }

    // The cursor is at the ':' after the first key.
    ordered_json map(int col, int depth, std::string key) {
        MapBuilder obj;
        while (true) {
            ++pos_;
            ordered_json value;
            if (pos_ >= s_.size() || s_[pos_] == '\n') {
                end_line();
                const int next = peek_indent();
                if (next <= col) give_up();  // an empty value, or a list level with its key
                pos_ += static_cast<std::size_t>(next);
                taking_ = taker_ && depth == 0 && key == taken_key_;
                value = node(next, depth + 1);
            } else {
                if (s_[pos_] != ' ') give_up();
                ++pos_;
                value = inline_value(line_end());
                end_line();
            }
            obj.set(std::move(key), std::move(value));

            const int next = peek_indent();
            if (next < col) return obj.take();
            if (next > col) give_up();
            pos_ += static_cast<std::size_t>(next);
            const std::size_t end = line_end();
            if (explicit_key_entry()) {
                key = explicit_key(col);
            } else if (at(pos_) == '"') {
                const std::size_t start = pos_;
                key = quoted(end);
                if (at(pos_) != ':' || pos_ - start > longest_implicit_key) give_up();
            } else if (auto plain = plain_key(end)) {
                key = std::move(*plain);
            } else {
                give_up();
            }
        }
    }

    // Where each entry of the list whose first dash is at the cursor (column
    // `col`, at the start of its line) begins and ends, by its lines alone:
    // every line of this form is a node line, so an entry runs up to the next
    // dash at `col` and the list up to the first line left of it. The end of
    // the list is the last bound. Nothing for a short list or one that does
    // not start its line.
    std::vector<std::size_t> entry_bounds(int col) const {
        const auto c = static_cast<std::size_t>(col);
        if (pos_ < c || (pos_ > c && s_[pos_ - c - 1] != '\n')) return {};
        for (std::size_t i = pos_ - c; i < pos_; ++i)
            if (s_[i] != ' ') return {};
        std::vector<std::size_t> bounds{pos_};
        std::size_t line = s_.find('\n', pos_);
        while (line != std::string_view::npos && ++line < s_.size()) {
            std::size_t p = line;
            while (p < s_.size() && s_[p] == ' ') ++p;
            if (p == s_.size() || s_[p] == '\n' || s_[p] == '#' || s_[p] == '\t' || s_[p] == '\r') give_up();
            const std::size_t indent = p - line;
            if (indent < c) break;
            if (indent == c) {
                if (s_[p] != '-' || p + 1 >= s_.size() || s_[p + 1] != ' ') give_up();
                bounds.push_back(p);
            }
            line = s_.find('\n', p);
        }
        if (bounds.size() < parallel_entries) return {};
        // An entry ends where the next one's line starts, the last one where the list does.
        const std::size_t end = line == std::string_view::npos ? s_.size() : std::min(line, s_.size());
        for (std::size_t k = 1; k < bounds.size(); ++k) bounds[k] -= c;
        bounds.push_back(end);
        return bounds;
    }

    // The list read an entry per task; bounds[k] is where entry k's dash is
    // (k = 0) or where its line starts, the last bound where the list ends.
    ordered_json list_apart(int col, int depth, const std::vector<std::size_t>& bounds, bool take) {
        const auto c = static_cast<std::size_t>(col);
        const std::size_t n = bounds.size() - 1;
        std::vector<ordered_json> items(n);
        if (take) taker_->begin(n);
        tarvik::for_each_entry(n, [&](std::size_t k) {
            const std::size_t dash = k == 0 ? bounds[0] : bounds[k] + c;
            const std::size_t end = bounds[k + 1];
            BlockReader entry(s_.substr(0, end), most_entries_);
            entry.pos_ = dash + 2;
            if (entry.at(entry.pos_) == ' ') give_up();
            items[k] = entry.node(col + 2, depth + 1);
            if (entry.pos_ != end) give_up();
            if (take) {
                taker_->take(k, items[k]);
                items[k] = nullptr;
            }
        });
        pos_ = bounds.back();
        ordered_json arr = ordered_json::array();
        arr.get_ref<ordered_json::array_t&>() = std::move(items);
        return arr;
    }

    bool explicit_key_entry() const { return at(pos_) == '?' && pos_ + 1 < s_.size() && s_[pos_ + 1] == ' '; }

    // A long key in the explicit form the writer uses: "? key" on a line of
    // its own, then ':' at the same column. The cursor is left at that ':'.
    std::string explicit_key(int col) {
        pos_ += 2;
        const std::size_t end = line_end();
        std::string key;
        if (at(pos_) == '"') {
            key = quoted(end);
            if (pos_ != end) give_up();
        } else {
            const std::string_view token = s_.substr(pos_, end - pos_);
            if (!plain_form_ok(token) || is_null_word(token) || token == "<<") give_up();
            key = std::string(token);
            pos_ = end;
        }
        end_line();
        if (peek_indent() != col) give_up();
        pos_ += static_cast<std::size_t>(col);
        if (at(pos_) != ':') give_up();
        return key;
    }

    // A plain key ending at the first ": " (or a final ':') of the line; the
    // cursor is left at that ':'. Nothing when the line holds no such key.
    std::optional<std::string> plain_key(std::size_t end) {
        const std::string_view line = s_.substr(pos_, end - pos_);
        std::size_t sep = 0;
        while (true) {
            sep = line.find(':', sep);
            if (sep == std::string_view::npos) return std::nullopt;
            if (sep + 1 == line.size() || line[sep + 1] == ' ') break;
            ++sep;
        }
        const std::string_view key = line.substr(0, sep);
        // A null word reads as the key "null"; "<<" may be a merge key.
        if (key.size() > longest_implicit_key || !plain_form_ok(key) || is_null_word(key) || key == "<<") give_up();
        pos_ += sep;
        return std::string(key);
    }

    // The rest of the line as one scalar, a quoted text, [] or {}.
    ordered_json inline_value(std::size_t end) {
        const char c = at(pos_);
        if (c == '"') {
            std::string text = quoted(end);
            if (pos_ != end) give_up();
            return text;
        }
        const std::string_view token = s_.substr(pos_, end - pos_);
        pos_ = end;
        if (token == "[]") return ordered_json::array();
        if (token == "{}") return ordered_json::object();
        if (!plain_form_ok(token)) give_up();
        return resolve_plain(token);
    }

    char32_t hex_value(std::size_t digits, std::size_t end) {
        if (pos_ + digits > end) give_up();
        char32_t v = 0;
        for (std::size_t k = 0; k < digits; ++k) {
            const char h = s_[pos_++];
            if (!is_hex(h)) give_up();
            v = v * 16 + static_cast<char32_t>(is_digit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
        }
        return v;
    }

    // A double-quoted text that closes on this line; the cursor is left after it.
    std::string quoted(std::size_t end) {
        std::string out;
        ++pos_;
        std::size_t run = pos_;
        while (true) {
            if (pos_ >= end) give_up();
            const auto c = static_cast<unsigned char>(s_[pos_]);
            if (c == '"') break;
            if (c >= 0x20 && c < 0x7F && c != '\\') {
                ++pos_;
                continue;
            }
            if (c >= 0x80) {
                // Bytes that are not UTF-8 (path names may hold them) stand as they are, as written.
                const tarvik::utf8::Decoded d = tarvik::utf8::decode(s_, pos_);
                if (d.valid() && escaped_char(d.code_point)) give_up();
                pos_ += d.length;
                continue;
            }
            if (c != '\\') give_up();  // a raw control character
            out.append(s_.substr(run, pos_ - run));
            ++pos_;
            if (pos_ >= end) give_up();
            const char e = s_[pos_++];
            char32_t cp;
            switch (e) {
                case '0': cp = 0; break;
                case 'a': cp = 0x07; break;
                case 'b': cp = 0x08; break;
                case 't': cp = 0x09; break;
                case 'n': cp = 0x0A; break;
                case 'v': cp = 0x0B; break;
                case 'f': cp = 0x0C; break;
                case 'r': cp = 0x0D; break;
                case 'e': cp = 0x1B; break;
                case ' ': cp = ' '; break;
                case '"': cp = '"'; break;
                case '/': cp = '/'; break;
                case '\\': cp = '\\'; break;
                case 'L': cp = 0x2028; break;
                case 'P': cp = 0x2029; break;
                case 'x': cp = hex_value(2, end); break;
                case 'u': cp = hex_value(4, end); break;
                case 'U': cp = hex_value(8, end); break;
                default: give_up();  // \N and \_ too: the full reader writes them as single bytes
            }
            if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) give_up();
            tarvik::utf8::append(out, cp);
            run = pos_;
        }
        out.append(s_.substr(run, pos_ - run));
        ++pos_;
        return out;
    }

    std::string_view s_;
    std::size_t most_entries_;
    const ListTaker* taker_;
    std::string_view taken_key_;
    bool taking_ = false;  // the node about to be read is the taker's list
    std::size_t pos_ = 0;
};

}  // namespace

std::optional<ordered_json> read_block_form(std::string_view text, std::size_t most_entries) {
    return BlockReader(text, most_entries).read();
}

std::optional<ordered_json> read_block_taking(std::string_view text, std::size_t most_entries, const ListTaker& taker,
                                              std::string_view taken_key) {
    return BlockReader(text, most_entries, &taker, taken_key).read();
}

}  // namespace korvane::yaml_detail
