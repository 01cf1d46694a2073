/*
 * Joins, normalises, checks and cleans paths as text, under POSIX or Windows rules picked by a
 * Platform argument instead of by the host. The posix and nt namespaces offer matching functions,
 * and small dispatchers below them choose between the two. join_paths and join_here start from an
 * absolute path, add the parts one by one and, if asked, pass the result through safe_path, which
 * replaces characters that the folder and file name rules refuse. The file system is consulted
 * only for the current directory, so links are not followed and nothing needs to exist.
 */
#include "tarvik/file_operations_paths.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <utility>

#include "tarvik/errors.h"
#include "tarvik/string_manipulation_text.h"
#include "tarvik/utf8.h"

namespace tarvik {

namespace {

// Calls f(code point, its bytes) for each character of s.
template <class F>
void for_each_char(std::string_view s, F&& f) {
    // The step comes from decode, which must report at least one byte even for malformed input or
    // the loop would not end.
    for (std::size_t i = 0; i < s.size();) {
        auto [cp, len] = utf8::decode(s, i);
        f(cp, s.substr(i, len));
        i += len;
    }
}

// Both ends are inclusive.
struct Range {
    char32_t first, last;
};
// The entries must be in ascending order and must not overlap, because is_word_char searches them
// by halving.
constexpr Range kWordRanges[] = {
#include "tarvik/file_operations_word_chars.inc"
};

// A letter or digit of any script, or the underscore.
bool is_word_char(char32_t c) {
    if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    // Finds the first range that starts after c, so only the one before it can hold c. With ranges
    // 200-210 and 300-310, 250 leads back to 200-210 and fails the check against its end.
    auto it = std::upper_bound(std::begin(kWordRanges), std::end(kWordRanges), c,
                               [](char32_t v, const Range& r) { return v < r.first; });
    if (it == std::begin(kWordRanges)) return false;
    --it;
    return c <= it->last;
}

// Only the ASCII digits and the underscore are taken out; any other character in the table passes.
bool is_letter(char32_t c) { return is_word_char(c) && c != '_' && !(c >= '0' && c <= '9'); }

constexpr std::string_view kForbidden = "<>:/\"\\|?*";

bool filename_char(char32_t c) {
    // The range test comes first, so the cast to char cannot turn a larger code point into a
    // different character.
    return c >= 0x20 && c <= 0x7E && kForbidden.find(static_cast<char>(c)) == std::string_view::npos;
}

// A dot is accepted in POSIX folders but not in Windows ones, and each platform accepts only its
// own separator. The colon is refused on both, which is why callers set a drive aside first.
bool folder_char(char32_t c, Platform p) {
    if (is_word_char(c)) return true;
    switch (c) {
        case ' ':
        case '_':
        case '-':
        case '(':
        case ')': return true;
        case '\\': return is_windows(p);
        case '.':
        case '/': return !is_windows(p);
        default: return false;
    }
}

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The whole text passes the platform's safe-folder rule (on Windows with an optional "X:\" first).
bool safe_folder(std::string_view dir, Platform p) {
    // The drive is removed before the check because its colon would fail. "C:\" alone leaves
    // nothing and is reported as not safe.
    if (is_windows(p) && dir.size() >= 3 && ascii_letter(dir[0]) && dir.substr(1, 2) == ":\\") dir.remove_prefix(3);
    if (dir.empty()) return false;
    bool ok = true;
    for_each_char(dir, [&](char32_t c, std::string_view) { ok = ok && folder_char(c, p); });
    return ok;
}

bool is_white(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view strip_white(std::string_view s) {
    // Leading.
    while (!s.empty()) {
        auto [cp, len] = utf8::decode(s, 0);
        if (!is_white(cp)) break;
        s.remove_prefix(len);
    }
    // Trailing: find the start of the last character each time.
    while (!s.empty()) {
        // Steps back over UTF-8 continuation bytes, looking at no more than four bytes, the
        // longest encoding. For U+3000, stored as E3 80 80, start ends three bytes before the end.
        std::size_t start = s.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && s.size() - start < 4) --start;
        auto [cp, len] = utf8::decode(s, start);
        // A character that does not reach exactly to the end means a malformed tail, which is left
        // in place.
        if (start + len != s.size() || !is_white(cp)) break;
        s.remove_suffix(len);
    }
    return s;
}

// Leading separators would make join treat the part as rooted and drop the path built so far.
// "/logs" becomes "logs" and is appended instead.
std::string clean_part(std::string_view part) {
    while (!part.empty() && part.front() == '\\') part.remove_prefix(1);
    while (!part.empty() && part.front() == '/') part.remove_prefix(1);
    return std::string(strip_white(part));
}

// ---------------------------------------------------------------- POSIX path rules

namespace posix {

bool isabs(std::string_view p) { return !p.empty() && p.front() == '/'; }

// An absolute b replaces a. An empty b leaves a trailing slash: "a" and "" give "a/".
std::string join(std::string a, std::string_view b) {
    if (isabs(b)) return std::string(b);
    if (a.empty() || a.back() == '/') a += b;
    else {
        a += '/';
        a += b;
    }
    return a;
}

// Works on the text alone: "a/../b" becomes "b" even where a is a link to somewhere else.
std::string normpath(std::string_view p) {
    if (p.empty()) return ".";
    int initial = 0;
    // Exactly two leading slashes are kept, since POSIX lets them have a meaning of their own;
    // three or more count as one.
    if (p.front() == '/') initial = (p.size() >= 2 && p[1] == '/' && (p.size() < 3 || p[2] != '/')) ? 2 : 1;
    std::vector<std::string_view> comps;
    std::size_t i = 0;
    while (i <= p.size()) {
        std::size_t j = p.find('/', i);
        if (j == std::string_view::npos) j = p.size();
        std::string_view c = p.substr(i, j - i);
        if (!c.empty() && c != ".") {
            // A ".." is kept when there is nothing to cancel in a relative path, or after another
            // kept "..". At the root it is dropped, so "/../a" becomes "/a" while "../../a" stays.
            if (c != ".." || (initial == 0 && comps.empty()) || (!comps.empty() && comps.back() == ".."))
                comps.push_back(c);
            else if (!comps.empty())
                comps.pop_back();
        }
        i = j + 1;
    }
    std::string out(static_cast<std::size_t>(initial), '/');
    for (std::size_t k = 0; k < comps.size(); ++k) {
        if (k) out += '/';
        out += comps[k];
    }
    return out.empty() ? "." : out;
}

std::pair<std::string, std::string> split(std::string_view p) {
    const std::size_t i = p.rfind('/') == std::string_view::npos ? 0 : p.rfind('/') + 1;
    std::string head(p.substr(0, i));
    std::string tail(p.substr(i));
    // Slashes at the end of the head go unless it is nothing but slashes: "/a//b" gives "/a" and
    // "b", "/b" gives "/" and "b".
    if (!head.empty() && head.find_first_not_of('/') != std::string::npos)
        head.erase(head.find_last_not_of('/') + 1);
    return {head, tail};
}

}  // namespace posix

// ---------------------------------------------------------------- Windows path rules

namespace nt {

bool is_sep(char c) { return c == '\\' || c == '/'; }

std::string slashes_to_backslashes(std::string_view p) {
    std::string out(p);
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

// A drive ("C:") or a share ("\\server\share", "\\?\C:") and the rest.
std::pair<std::string, std::string> splitdrive(std::string_view p) {
    if (p.size() >= 2) {
        // The copy has the same length as p, so positions found in it can cut p itself, and the
        // pieces keep the slashes as written.
        const std::string n = slashes_to_backslashes(p);
        if (n.compare(0, 2, "\\\\") == 0) {
            // After "\\?\UNC\" the server name starts at index 8, otherwise at 2. In
            // "\\srv\share\x" the separators found are at 5 and 11, giving "\\srv\share" and "\x".
            const std::size_t start = text::upper_ascii(n.substr(0, 8)) == "\\\\?\\UNC\\" ? 8 : 2;
            const std::size_t index = n.find('\\', start);
            if (index == std::string::npos) return {std::string(p), ""};
            const std::size_t index2 = n.find('\\', index + 1);
            if (index2 == std::string::npos) return {std::string(p), ""};
            return {std::string(p.substr(0, index2)), std::string(p.substr(index2))};
        }
        if (n[1] == ':') return {std::string(p.substr(0, 2)), std::string(p.substr(2))};
    }
    return {"", std::string(p)};
}

// A drive without a following separator is relative: "C:a" is not absolute, while "C:\a" and "\a"
// are.
bool isabs(std::string_view p) {
    const std::string n = slashes_to_backslashes(p);
    if (n.rfind("\\\\?\\", 0) == 0) return true;
    const std::size_t drive_length = splitdrive(n).first.size();
    return drive_length < n.size() && n[drive_length] == '\\';
}

std::string join(std::string_view a, std::string_view b) {
    auto [result_drive, result_path] = splitdrive(a);
    auto [p_drive, p_path] = splitdrive(b);
    // A rooted b discards the path of a but keeps its drive when b names none: "C:\a" and "\b"
    // give "C:\b".
    if (!p_path.empty() && is_sep(p_path.front())) {
        if (!p_drive.empty() || result_drive.empty()) result_drive = p_drive;
        // Another drive replaces everything, so "C:\a" and "D:b" give "D:b". Drives that differ
        // only in case count as the same: "C:\a" and "c:b" give "c:\a\b".
        result_path = p_path;
    } else if (!p_drive.empty() && p_drive != result_drive && !text::iequals_ascii(p_drive, result_drive)) {
        result_drive = p_drive;
        result_path = p_path;
    } else {
        if (!p_drive.empty()) result_drive = p_drive;
        if (!result_path.empty() && !is_sep(result_path.back())) result_path += '\\';
        result_path += p_path;
    }
    // A share needs a separator before the path, as in "\\srv\share\x". After "C:" none is added,
    // because "C:x" and "C:\x" are different places.
    if (!result_path.empty() && !is_sep(result_path.front()) && !result_drive.empty() && result_drive.back() != ':')
        return result_drive + "\\" + result_path;
    return result_drive + result_path;
}

std::string normpath(std::string_view path) {
    // Device and literal paths are left as they are.
    if (path.rfind("\\\\.\\", 0) == 0 || path.rfind("\\\\?\\", 0) == 0) return std::string(path);
    auto [prefix, rest] = splitdrive(slashes_to_backslashes(path));
    // One backslash moves to the prefix to mark the root and any further ones are dropped. The
    // loop below reads that mark to decide what a leading ".." means.
    if (!rest.empty() && rest.front() == '\\') {
        prefix += '\\';
        rest.erase(0, rest.find_first_not_of('\\') == std::string::npos ? rest.size() : rest.find_first_not_of('\\'));
    }
    std::vector<std::string> comps;
    std::size_t i = 0;
    while (i <= rest.size()) {
        std::size_t j = rest.find('\\', i);
        if (j == std::string::npos) j = rest.size();
        comps.push_back(rest.substr(i, j - i));
        i = j + 1;
    }
    // k advances only past a name that is kept, since an erase brings the next one to the same
    // index. In "C:\a\..\..\b" the first ".." removes "a", the second is dropped at the root, and
    // "C:\b" remains.
    for (std::size_t k = 0; k < comps.size();) {
        if (comps[k].empty() || comps[k] == ".") {
            comps.erase(comps.begin() + static_cast<std::ptrdiff_t>(k));
        } else if (comps[k] == "..") {
            if (k > 0 && comps[k - 1] != "..") {
                comps.erase(comps.begin() + static_cast<std::ptrdiff_t>(k - 1),
                            comps.begin() + static_cast<std::ptrdiff_t>(k + 1));
                --k;
            } else if (k == 0 && !prefix.empty() && prefix.back() == '\\') {
                comps.erase(comps.begin());
            } else {
                ++k;
            }
        } else {
            ++k;
        }
    }
    // A bare drive stays as it is, because "C:" already names a place; only a wholly empty result
    // becomes ".".
    if (prefix.empty() && comps.empty()) comps.emplace_back(".");
    std::string out = prefix;
    for (std::size_t k = 0; k < comps.size(); ++k) {
        if (k) out += '\\';
        out += comps[k];
    }
    return out;
}

std::pair<std::string, std::string> split(std::string_view p) {
    auto [d, rest] = splitdrive(p);
    std::size_t i = rest.size();
    while (i > 0 && !is_sep(rest[i - 1])) --i;
    std::string head = rest.substr(0, i);
    std::string tail = rest.substr(i);
    // As in the POSIX version, a head made only of separators is kept: "C:\b" gives "C:\" and "b".
    const auto last = head.find_last_not_of("\\/");
    if (last != std::string::npos) head.erase(last + 1);
    return {d + head, tail};
}

}  // namespace nt

char separator(Platform p) { return is_windows(p) ? '\\' : '/'; }

std::string join_one(const std::string& a, std::string_view b, Platform p) {
    return is_windows(p) ? nt::join(a, b) : posix::join(a, b);
}

std::string normpath(std::string_view s, Platform p) { return is_windows(p) ? nt::normpath(s) : posix::normpath(s); }

std::string abspath(std::string_view s, Platform p) {
    const bool abs = is_windows(p) ? nt::isabs(s) : posix::isabs(s);
    // Even an absolute path is normalised, so callers get one form in both cases.
    if (abs) return normpath(s, p);
    return normpath(join_one(std::filesystem::current_path().string(), s, p), p);
}

std::pair<std::string, std::string> split(std::string_view s, Platform p) {
    return is_windows(p) ? nt::split(s) : posix::split(s);
}

// Trailing separators go, but a path that is only its root keeps it.
std::string strip_trailing_separators(std::string path, Platform p) {
    const char sep = separator(p);
    std::string drive;
    if (is_windows(p)) {
        // The drive is set aside so that the root separator is the first character of the rest.
        // "C:\" then keeps its root, and "C:\a\" becomes "C:\a".
        auto [d, rest] = nt::splitdrive(path);
        drive = d;
        path = rest;
    }
    const bool had_root = !path.empty() && path.front() == sep;
    while (!path.empty() && path.back() == sep) path.pop_back();
    if (path.empty() && had_root) path = std::string(1, sep);
    return drive + path;
}

// Tests whether the text begins with a reserved name that ends there or is followed by one of the
// given characters. "CON" and "CON.txt" match, while "CONFIG" does not.
bool reserved_at(std::string_view rest) {
    auto alone_or_before = [&](std::string_view name, std::string_view followers) {
        if (rest.substr(0, name.size()) != name) return false;
        if (rest.size() == name.size()) return true;
        return followers.find(rest[name.size()]) != std::string_view::npos;
    };
    // Unlike the names below, this one is not matched before a dot.
    if (alone_or_before("CLOCK$", "\\")) return true;
    static const std::array<std::string, 23> names = [] {
        std::array<std::string, 23> n{"CON", "PRN", "AUX", "NUL", " "};
        for (int i = 1; i <= 9; ++i) {
            // Five fixed names fill indexes 0 to 4, the COM names 5 to 13 and the LPT names 14 to
            // 22, which makes 23.
            n[4 + i] = "COM" + std::to_string(i);
            n[13 + i] = "LPT" + std::to_string(i);
        }
        return n;
    }();
    for (const auto& n : names)
        if (alone_or_before(n, "\\.")) return true;
    return false;
}

// The names after the prefix of a Windows path.
bool windows_names_valid(std::string_view rest) {
    std::size_t i = 0;
    while (i < rest.size()) {
        // A name begins here: it must not be empty and must not start a reserved name.
        if (rest[i] == '\\' || reserved_at(rest.substr(i))) return false;
        while (i < rest.size() && rest[i] != '\\') {
            auto [cp, len] = utf8::decode(rest, i);
            if (cp == utf8::invalid || cp < 0x20 || (cp < 0x80 && kForbidden.find(static_cast<char>(cp)) != std::string_view::npos))
                return false;
            i += len;
        }
        if (i < rest.size()) ++i;  // the backslash after the name
    }
    return true;
}

}  // namespace

// Only the first part is made absolute and normalised. A ".." in a later part stays in the text
// unless safe_path rewrites the path. With strict set, parts are joined as given, so an absolute
// one replaces what came before.
std::string join_paths(const std::vector<std::string>& parts, JoinOptions options, Platform platform) {
    if (parts.empty()) throw IndexError("join_paths needs at least one path part");
    std::string path = abspath(parts.front(), platform);
    for (std::size_t i = 1; i < parts.size(); ++i)
        path = join_one(path, options.strict ? parts[i] : clean_part(parts[i]), platform);
    // Done before safe_path so that the last name is judged as a file name; after a trailing
    // separator that name would be empty.
    path = strip_trailing_separators(std::move(path), platform);
    return options.safe ? safe_path(path, "_", platform) : path;
}

// Starts from the current directory, which is also the result for an empty list, and normalises
// after each part, so a ".." takes effect before the next part is added.
std::string join_here(const std::vector<std::string>& parts, JoinOptions options, Platform platform) {
    std::string path = abspath(std::filesystem::current_path().string(), platform);
    for (const auto& part : parts)
        path = abspath(join_one(path, options.strict ? part : clean_part(part), platform), platform);
    return options.safe ? safe_path(path, "_", platform) : path;
}

bool check_filename(std::string_view filename) {
    if (filename.empty()) return false;
    // Bytes are enough here: those of a multi-byte character are all above 0x7E and fail.
    for (char c : filename)
        if (!filename_char(static_cast<unsigned char>(c))) return false;
    return true;
}

// Puts in one replacement per character, not per byte: "é.txt" with "_" gives "_.txt". The
// replacement itself is not checked, and an empty name stays empty.
std::string safe_filename(std::string_view filename, std::string_view replacement) {
    if (check_filename(filename)) return std::string(filename);
    std::string out;
    out.reserve(filename.size());
    for_each_char(filename, [&](char32_t c, std::string_view bytes) {
        if (filename_char(c)) out += bytes;
        else out += replacement;
    });
    return out;
}

std::string safe_path(std::string_view path, std::string_view replacement, Platform platform) {
    const char sep = separator(platform);
    // Text without a separator is taken as a bare file name, so the stricter file name rule
    // applies to all of it.
    if (path.find(sep) == std::string_view::npos) return safe_filename(path, replacement);
    auto [dirname, base] = split(path, platform);
    const std::string filename = safe_filename(base, replacement);

    std::string kept_prefix;
    std::string_view dir = dirname;
    if (is_windows(platform) && !dir.empty()) {
        auto [first, len] = utf8::decode(dir, 0);
        // Keeps a leading "X:\" out of the character check. The letter may be of any script here,
        // whereas safe_folder accepts only ASCII ones.
        if (dir.substr(len, 2) == ":\\" && is_letter(first)) {
            kept_prefix = std::string(dir.substr(0, len + 2));
            dir.remove_prefix(len + 2);
        }
    }
    // A path that passes is returned exactly as given, not normalised. A file directly under a
    // drive has an empty dir and goes through the rebuild below, with the drive put back.
    if (safe_folder(dir, platform) && check_filename(base)) return std::string(path);

    std::string safe_dir = kept_prefix;
    for_each_char(dir, [&](char32_t c, std::string_view bytes) {
        if (folder_char(c, platform)) safe_dir += bytes;
        else safe_dir += replacement;
    });
    // split removed the separator between folder and name. On POSIX "/da:ta/a?.txt" with "_"
    // becomes "/da_ta/", then "/da_ta/a_.txt".
    if (safe_dir.empty() || safe_dir.back() != sep) safe_dir += sep;
    std::string result = normpath(safe_dir + filename, platform);
    // normpath drops a trailing separator; it is restored so that a folder path still reads as
    // one.
    if (path.back() == sep && (result.empty() || result.back() != sep)) result += sep;
    return result;
}

bool is_valid_path(std::string_view path, Platform platform) {
    if (!is_windows(platform)) {
        bool ok = true;
        // Allows code points 1 to 0xFF, so NUL, malformed UTF-8 and anything beyond that range
        // fail. An empty path passes.
        for_each_char(path, [&](char32_t c, std::string_view) { ok = ok && c != utf8::invalid && c >= 0x01 && c <= 0xFF; });
        return ok;
    }
    if (!path.empty() && path.back() == '.') return false;
    // Every prefix the rule allows is tried, as a pattern would.
    std::vector<std::size_t> prefixes{0};
    // "C:\a" fails from index 0 because of its colon but passes from index 3. One prefix with
    // valid names after it is enough.
    if (path.size() >= 3 && ascii_letter(path[0]) && path.substr(1, 2) == ":\\") prefixes.push_back(3);
    if (path.substr(0, 1) == "\\") prefixes.push_back(1);
    if (path.substr(0, 2) == "\\\\") prefixes.push_back(2);
    if (path.substr(0, 4) == "\\\\?\\" || path.substr(0, 4) == "\\\\.\\") prefixes.push_back(4);
    for (std::size_t p : prefixes)
        if (windows_names_valid(path.substr(p))) return true;
    return false;
}

// Compares whole parts, so "/data2" is not within "/data", while a path equal to the root is.
// Parts are compared as spelled, without resolving ".." or links, so both paths need to be in the
// same normalised form beforehand. An empty root contains every path.
bool path_within(const std::filesystem::path& path, const std::filesystem::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end() && !r->empty(); ++r, ++p)  // a trailing "/" gives an empty last part
        if (p == path.end() || *p != *r) return false;
    return true;
}

}  // namespace tarvik
