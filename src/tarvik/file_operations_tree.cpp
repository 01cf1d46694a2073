/*
 * Walks folder trees and, on top of that walk, finds, counts, compares, removes and copies files.
 * The walk hands out one folder at a time and reads the disk only as the caller advances, so
 * changes made meanwhile can show up in later steps. Searches filter those steps by name,
 * extension, depth or wild card, and the duplicate checks compare sizes before they read any
 * content. Walk texts keep the form of the starting folder's text, and the removals act on them,
 * while absolute texts are made separately for showing. Failures of the file system surface as
 * OSError, except that the walk passes over folders it cannot read.
 */
#include "tarvik/file_operations_tree.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <system_error>
#include <unordered_map>

#include "tarvik/errors.h"
#include "tarvik/file_operations_digest.h"
#include "tarvik/file_operations_paths.h"
#include "tarvik/library_log.h"
#include "tarvik/log.h"
#include "tarvik/utf8.h"

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarvik {

namespace fs = std::filesystem;

namespace {

// The preferred separator is a wide character on Windows; the cast lets it be appended to the
// narrow strings used here.
constexpr char kSep = static_cast<char>(fs::path::preferred_separator);

bool is_sep(char c) { return c == kSep || c == '/'; }

// The walk's joining rule: no second separator after one already there.
std::string join_text(const std::string& parent, const std::string& name) {
    // An empty parent adds no separator, since "" and "a" would otherwise become "/a", a path from
    // the root.
    if (parent.empty()) return name;
    if (is_sep(parent.back())) return parent + name;
    return parent + kSep + name;
}

// symlink_status looks at the entry itself, not its target. If the query fails the answer is
// false, so a missing path counts as no link.
bool is_link(const std::string& p) {
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(p, ec));
}

// A real folder, not a link to one.
bool is_real_dir(const std::string& p) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(p, ec));
}

// Lists one folder in the order the system delivers, unsorted. An empty optional means the folder
// could not be opened or read to its end, which differs from a step with two empty lists, meaning
// an empty folder.
std::optional<WalkStep> read_folder(const std::string& path) {
    std::error_code ec;
    fs::directory_iterator it(fs::path(path), ec);
    if (ec) return std::nullopt;
    WalkStep step;
    step.root = path;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return std::nullopt;
        std::error_code ec2;
        std::string name = it->path().filename().string();
        // This test follows links, so a link to a folder lands in dirs and the walk has to filter
        // it before entering. A dangling link, or an entry whose type cannot be read, lands in
        // files.
        if (it->is_directory(ec2) && !ec2) step.dirs.push_back(std::move(name));
        else step.files.push_back(std::move(name));
    }
    // A failed increment turns the iterator into the end iterator and so leaves the loop; without
    // this check a half-read folder would pass as complete.
    if (ec) return std::nullopt;
    return step;
}

[[noreturn]] void raise_from(const std::error_code& ec, const std::string& what) { raise_os_error(ec.value(), what); }

std::uintmax_t size_of(const std::string& p) {
    std::error_code ec;
    auto s = fs::file_size(p, ec);
    if (ec) raise_from(ec, fmt::format("{}: {}", ec.message(), p));
    return s;
}

// Reads up to n bytes from the start of a file; nothing when it cannot be opened.
std::optional<std::string> head_bytes(const std::string& p, std::size_t n) {
    std::ifstream f(p, std::ios::binary);
    if (!f) return std::nullopt;
    std::string buf(n, '\0');
    f.read(buf.data(), static_cast<std::streamsize>(n));
    // A file shorter than n leaves the rest of the buffer as zero bytes, so it is cut to what was
    // really read.
    buf.resize(static_cast<std::size_t>(f.gcount()));
    return buf;
}

std::size_t count_seps(const std::string& s) {
    return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), is_sep));
}

bool has_magic(std::string_view s) { return s.find_first_of("*?[") != std::string_view::npos; }

// Empty components are kept: "a//b/" gives "a", "", "b", "". Callers rely on this, as a last empty
// one marks a trailing separator, and an empty text still gives one empty component.
std::vector<std::string> split_components(std::string_view s) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (is_sep(c)) {
            // A moved-from string has an unspecified value, so it is cleared before the next
            // component is collected.
            out.push_back(std::move(cur));
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    out.push_back(std::move(cur));
    return out;
}

// Expands a wild-card pattern below one folder. The folder's own text is taken
// literally, so wild-card characters in the folders above never take part in
// the matching; only the pattern's components are matched against entry names.
std::vector<std::string> glob_below(const std::string& folder, const std::string& pattern, bool case_sensitive) {
    std::vector<std::string> current;
    std::string rest = pattern;
    if (!rest.empty() && is_sep(rest.front())) {
        // An absolute pattern replaces the folder, as path joining does.
        current.push_back(std::string(1, kSep));
        while (!rest.empty() && is_sep(rest.front())) rest.erase(0, 1);
    } else {
        current.push_back(folder);
    }
    const auto comps = split_components(rest);
    for (std::size_t i = 0; i < comps.size() && !current.empty(); ++i) {
        const bool last = i + 1 == comps.size();
        const std::string& comp = comps[i];
        // An empty component in the middle comes from a doubled separator and means nothing; only
        // the last one carries the folders-only meaning.
        if (comp.empty() && !last) continue;
        std::vector<std::string> next;
        for (const auto& base : current) {
            std::error_code ec;
            if (comp.empty()) {
                // A trailing separator: folders only, written with the separator.
                if (fs::is_directory(base, ec)) next.push_back(is_sep(base.back()) ? base : base + kSep);
            } else if (has_magic(comp)) {
                // A folder that cannot be opened adds no matches and raises nothing; ec is fresh
                // for each base, so the remaining bases are still searched.
                for (fs::directory_iterator it(fs::path(base), ec); !ec && it != fs::directory_iterator();
                     it.increment(ec)) {
                    std::error_code ec2;
                    const bool is_dir = it->is_directory(ec2) && !ec2;
                    const std::string name = it->path().filename().string();
                    // More components follow, so only something that can be entered is worth
                    // keeping.
                    if (!last && !is_dir) continue;
                    // Names with a leading point need a pattern component that begins with a point
                    // too: "*" passes over ".git", while ".*" finds it.
                    if (name.front() == '.' && comp.front() != '.') continue;
                    if (fnmatch(name, comp, case_sensitive)) next.push_back(join_text(base, name));
                }
            } else {
                const std::string p = join_text(base, comp);
                // The last component only has to exist as an entry, so a dangling link counts. An
                // earlier one must be a folder, reached through a link if need be.
                const bool ok = last ? fs::exists(fs::symlink_status(p, ec)) : fs::is_directory(p, ec);
                if (ok) next.push_back(p);
            }
        }
        current = std::move(next);
    }
    return current;
}

template <class T>
T make_result(const std::string& s) {
    if constexpr (std::is_same_v<T, std::string>) return s;
    else return T(s);
}

// Takes the text between the brackets. "!a-c" is true for "d" and false for "b". A "-" without a
// character on both sides is an ordinary member, so "a-" holds "a" and "-", and a reversed range
// such as "c-a" holds nothing.
bool matches_char_class(std::u32string_view cls, char32_t c) {
    bool negate = false;
    std::size_t i = 0;
    if (i < cls.size() && cls[i] == '!') {
        negate = true;
        ++i;
    }
    bool hit = false;
    for (; i < cls.size(); ++i) {
        if (i + 2 < cls.size() && cls[i + 1] == '-') {
            if (cls[i] <= c && c <= cls[i + 2]) hit = true;
            // Together with the loop's own step this passes all three characters of the range.
            i += 2;
        } else if (cls[i] == c) {
            hit = true;
        }
    }
    return hit != negate;
}

// Matches without recursion by remembering only the latest "*": star_p is the pattern position
// after it, star_n the end of the text it has swallowed. With "abab" and "*ab", the first "ab"
// uses up the pattern at name position 2, so the star grows to 1, then 2, where the second "ab"
// fits to the end. Earlier stars need no second try, as the latest one can absorb whatever they
// would have given up.
bool match_here(std::u32string_view n, std::u32string_view p) {
    std::size_t ni = 0, pi = 0;
    std::size_t star_p = std::u32string_view::npos, star_n = 0;
    while (ni < n.size()) {
        bool advanced = false;
        if (pi < p.size()) {
            const char32_t pc = p[pi];
            if (pc == '*') {
                // The star starts out matching nothing; star_n grows by one for each later
                // mismatch.
                star_p = ++pi;
                star_n = ni;
                continue;
            }
            if (pc == '?') {
                ++pi;
                ++ni;
                advanced = true;
            } else if (pc == '[') {
                // Find the closing bracket; a ']' right after '[' or '[!' is a member.
                std::size_t j = pi + 1;
                if (j < p.size() && p[j] == '!') ++j;
                // Stepping over this bracket makes "[]a]" a class with the members "]" and "a"
                // instead of an empty class.
                if (j < p.size() && p[j] == ']') ++j;
                while (j < p.size() && p[j] != ']') ++j;
                // Without a closing bracket the "[" stands for itself.
                if (j >= p.size()) {
                    if (n[ni] == '[') {
                        ++pi;
                        ++ni;
                        advanced = true;
                    }
                } else {
                    if (matches_char_class(p.substr(pi + 1, j - pi - 1), n[ni])) {
                        pi = j + 1;
                        ++ni;
                        advanced = true;
                    }
                }
            } else if (pc == n[ni]) {
                ++pi;
                ++ni;
                advanced = true;
            }
        }
        if (advanced) continue;
        // With no star to widen, a mismatch is final.
        if (star_p == std::u32string_view::npos) return false;
        pi = star_p;
        ni = ++star_n;
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    // The name is used up here, so the pattern matches only if nothing but stars was left of it.
    return pi == p.size();
}

}  // namespace

// Both texts become code points first, so "?" takes one whole character even when it spans several
// bytes. Ignoring case lowers the pattern as well, class ranges included: "[A-Z]" is compared as
// "[a-z]".
bool fnmatch(std::string_view name, std::string_view pattern, bool case_sensitive) {
    auto n = utf8::to_u32(name);
    auto p = utf8::to_u32(pattern);
    if (!case_sensitive) {
        for (auto& c : n) c = utf8::lower(c);
        for (auto& c : p) c = utf8::lower(c);
    }
    return match_here(n, p);
}

// Gives each folder before its sub-folders when topdown is set, otherwise after them. Nothing is
// read until the first step is asked for. Links to folders are listed in dirs but not entered,
// which keeps the walk from looping; the starting folder is exempt and may be a link itself.
LazySequence<WalkStep> _walk(std::string top, bool topdown) {
    if (topdown) {
        struct State {
            std::vector<std::pair<std::string, bool>> stack;  // (path, is the top)
        };
        auto st = std::make_shared<State>();
        st->stack.emplace_back(std::move(top), true);
        // The state sits behind a shared pointer, so copies of this callable advance one common
        // walk instead of each starting over.
        return LazySequence<WalkStep>([st]() -> std::optional<WalkStep> {
            while (!st->stack.empty()) {
                auto [path, is_top] = std::move(st->stack.back());
                st->stack.pop_back();
                // Checked when the folder is about to be entered, so the tree's
                // state at this step decides.
                if (!is_top && is_link(path)) continue;
                auto step = read_folder(path);
                if (!step) continue;
                // Pushed in reverse because the stack pops from its end: for dirs a, b the order
                // of visits is a, everything below a, then b.
                for (auto it = step->dirs.rbegin(); it != step->dirs.rend(); ++it)
                    st->stack.emplace_back(join_text(step->root, *it), false);
                return step;
            }
            return std::nullopt;
        });
    }
    // One folder that has been read but not yet given out. Its listing dates from before its
    // sub-folders were visited, so dirs can still name folders that the caller has removed since.
    struct Frame {
        WalkStep step;
        std::vector<std::string> sub;  // sub-folders to enter (links left out)
        std::size_t next = 0;
    };
    struct State {
        std::string top;
        bool started = false;
        std::vector<Frame> stack;
    };
    auto st = std::make_shared<State>();
    st->top = std::move(top);
    auto make_frame = [](WalkStep step) {
        Frame f;
        for (const auto& d : step.dirs) {
            auto p = join_text(step.root, d);
            if (!is_link(p)) f.sub.push_back(std::move(p));
        }
        f.step = std::move(step);
        return f;
    };
    return LazySequence<WalkStep>([st, make_frame]() -> std::optional<WalkStep> {
        if (!st->started) {
            st->started = true;
            auto step = read_folder(st->top);
            if (!step) return std::nullopt;
            st->stack.push_back(make_frame(std::move(*step)));
        }
        while (!st->stack.empty()) {
            auto& f = st->stack.back();
            if (f.next < f.sub.size()) {
                // next moves on before the outcome is known, so an unreadable sub-folder is passed
                // over and not tried again.
                auto step = read_folder(f.sub[f.next++]);
                // push_back may move the frames and leave f dangling; the loop therefore starts
                // again and fetches the top frame anew.
                if (step) st->stack.push_back(make_frame(std::move(*step)));
                continue;
            }
            // The step is moved out first because pop_back destroys the frame that f refers to.
            WalkStep out = std::move(f.step);
            st->stack.pop_back();
            return out;
        }
        return std::nullopt;
    });
}

nlohmann::ordered_json os_tree(const std::string& directory) {
    std::error_code ec;
    const auto status = fs::status(directory, ec);
    if (!fs::exists(status)) throw FileNotFoundError("Directory does not exist", ENOENT);
    if (!fs::is_directory(status)) throw NotADirectoryError("Path is not a directory", ENOTDIR);

    // The outermost key is the text after the last separator: "/data/x" gives "x", and a text
    // without a separator is used whole.
    std::string key = directory;
    for (std::size_t i = key.size(); i > 0; --i) {
        if (is_sep(key[i - 1])) {
            key = key.substr(i);
            break;
        }
    }
    nlohmann::ordered_json result = nlohmann::ordered_json::object();
    result[key] = nlohmann::ordered_json::object();
    for (const auto& step : _walk(directory)) {
        // Deeper texts start with the directory's own text.
        auto rel = split_components(std::string_view(step.root).substr(directory.size()));
        for (const auto& d : step.dirs) {
            // ordered_json stores its members in a vector, so an insertion can move neighbouring
            // nodes. The pointer is therefore found again from the top for each folder and not
            // kept.
            nlohmann::ordered_json* node = &result[key];
            for (const auto& c : rel) {
                // With directory "d" and root "d/a" the remainder is "/a", which splits into ""
                // and "a"; the empty piece is no folder.
                if (c.empty()) continue;
                node = &(*node)[c];
            }
            auto& child = (*node)[d];
            // Access by a new key creates a null; turning it into an object makes a folder without
            // sub-folders appear as {}.
            if (child.is_null()) child = nlohmann::ordered_json::object();
        }
    }
    return result;
}

std::string file_hash(const fs::path& path, std::string_view hash_type, std::size_t block_size, bool hex_digest) {
    auto digest = Digest::create(hash_type);
    // A buffer of size zero would make the first read return nothing, and each file would get the
    // digest of empty content.
    if (block_size == 0) throw ValueError("block_size must be at least 1");
    std::vector<char> buf(block_size);
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    const std::unique_ptr<std::FILE, Closer> f(std::fopen(path.c_str(), "rb"));
    if (!f) raise_os_error(errno, fmt::format("{}: {}", std::strerror(errno), path.string()));
    while (const std::size_t n = std::fread(buf.data(), 1, buf.size(), f.get())) digest->update(buf.data(), n);
    // fread returns 0 both at the end and on an error; without this test a failed read would give
    // the digest of only part of the file.
    if (std::ferror(f.get())) raise_os_error(errno, fmt::format("{}: {}", std::strerror(errno), path.string()));
    auto raw = digest->finish();
    return hex_digest ? to_hex(raw) : raw;
}

template <class T>
LazySequence<T> find_files(std::string directory, FindFilesOptions o) {
    // A name counts as a wild card only if it holds one of * ? [, no extension is given and
    // globbing is enabled. Otherwise it is looked for as plain text anywhere in the file name.
    const bool wild = o.name && !o.name->empty() && o.ext.empty() && !o.disable_glob && has_magic(*o.name);
    // Raised by the call itself, before a sequence exists, so callers need not advance it to learn
    // of the conflict.
    if (wild && o.match_case)
        throw ValueError("Cannot use glob and match case, please either disable glob or not set match_case");
    if (o.abspath) directory = join_paths({directory});

    struct State {
        LazySequence<WalkStep> walk;
        std::deque<std::string> pending;
        std::size_t start_level;
        std::vector<std::string> exts;  // prepared for comparison
        std::string name;
    };
    auto st = std::make_shared<State>(State{_walk(directory), {}, count_seps(directory), {}, {}});
    for (const auto& e : o.ext.list()) st->exts.push_back(o.match_case ? e : utf8::lower(e));
    if (o.name && !wild) st->name = o.match_case ? *o.name : utf8::lower(*o.name);
    const bool case_sensitive = !is_windows(o.platform);

    return LazySequence<T>([st, o, wild, case_sensitive]() -> std::optional<T> {
        while (st->pending.empty()) {
            auto step = st->walk.next();
            if (!step) return std::nullopt;
            // Depth is the number of separators beyond the start. From "a/b" with depth 1, "a/b"
            // has level 0 and is searched, while "a/b/c" has level 1 and is dropped. Zero means no
            // limit. Folders that are too deep are still walked, only their files are left out.
            if (o.depth && *o.depth != 0 &&
                static_cast<long long>(count_seps(step->root)) - static_cast<long long>(st->start_level) >= *o.depth)
                continue;
            // The pattern is expanded anew below each walked folder, and its matches may be
            // folders as well as files. Case matters here according to the platform option, not
            // match_case.
            if (wild) {
                for (auto& m : glob_below(step->root, *o.name, case_sensitive)) st->pending.push_back(std::move(m));
                continue;
            }
            for (const auto& file : step->files) {
                const std::string cmp = o.match_case ? file : utf8::lower(file);
                if (!st->exts.empty() &&
                    std::none_of(st->exts.begin(), st->exts.end(), [&](const std::string& e) { return cmp.ends_with(e); }))
                    continue;
                if (!st->name.empty() && cmp.find(st->name) == std::string::npos) continue;
                st->pending.push_back(join_text(step->root, file));
            }
        }
        std::string out = std::move(st->pending.front());
        st->pending.pop_front();
        return make_result<T>(out);
    });
}

// The template's body is visible only here, so a further result type needs its own instantiation
// line.
template LazySequence<fs::path> find_files<fs::path>(std::string, FindFilesOptions);
template LazySequence<std::string> find_files<std::string>(std::string, FindFilesOptions);

std::size_t count_files(std::string directory, FindFilesOptions options) {
    std::size_t n = 0;
    auto seq = find_files<std::string>(std::move(directory), std::move(options));
    while (seq.next()) ++n;
    return n;
}

namespace {

// Removes one entry by the walk's own text, so the removal reaches exactly the
// entry that was walked; a link is removed as a link.
void remove_entry(const std::string& walk_path) {
    std::error_code ec;
    // remove reports a missing entry by returning false without an error; that is turned into one,
    // so an entry that vanished does not pass as removed. A folder that has been filled since it
    // was listed makes remove fail and keeps its content.
    if (!fs::remove(walk_path, ec) && !ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
    if (ec) raise_from(ec, fmt::format("{}: {}", ec.message(), walk_path));
}

// A folder that cannot be opened counts as not empty, so it is no candidate for removal.
bool folder_is_empty(const std::string& p) {
    std::error_code ec;
    fs::directory_iterator it(p, ec);
    return !ec && it == fs::directory_iterator();
}

}  // namespace

// Works from the deepest folders upward. With only r/a/b present, b's step removes b; a's step
// finds b gone; r's step then sees that a is empty on disk and removes it.
std::vector<std::string> remove_empty_directories(const std::string& root_directory, bool dry_run,
                                                  bool ignore_errors) {
    std::vector<std::string> removed;
    auto try_remove = [&](const std::string& walk_path, const std::string& shown) {
        // Recorded before the attempt, so with ignore_errors the list also names folders that
        // could not be deleted.
        removed.push_back(shown);
        if (dry_run) return;
        try {
            remove_entry(walk_path);
        } catch (const OSError&) {
            if (!ignore_errors) throw;
            log().info(fmt::format("{0} could not be deleted", shown));
        }
    };
    for (const auto& step : _walk(root_directory, false)) {
        if (step.dirs.empty() && step.files.empty()) {
            // The starting folder is kept even when it is empty. The type is checked again because
            // the disk may have changed since the listing.
            if (step.root != root_directory && is_real_dir(step.root)) try_remove(step.root, step.root);
        } else if (step.files.empty()) {
            for (const auto& d : step.dirs) {
                const std::string walk_path = join_text(step.root, d);
                // A link to a folder is never a candidate: its target lies outside the walk.
                if (is_real_dir(walk_path) && folder_is_empty(walk_path))
                    try_remove(walk_path, join_paths({step.root, d}, {.strict = true}));
            }
        }
    }
    return removed;
}

namespace {

// (absolute text, walk text) of every empty file below the root, sorted by the former.
std::vector<std::pair<std::string, std::string>> empty_files_below(const std::string& root) {
    // The map keeps the entries sorted by absolute text and holds each such text once.
    std::map<std::string, std::string> found;
    for (const auto& step : _walk(root)) {
        for (const auto& f : step.files) {
            const std::string walk_path = join_text(step.root, f);
            std::error_code ec;
            // The status follows links, so a link to an empty file qualifies, and a later removal
            // takes the link, not its target.
            if (!fs::is_regular_file(fs::status(walk_path, ec))) continue;
            if (size_of(walk_path) != 0) continue;
            // Some special files report size 0 and still deliver content when read; the digest
            // confirms that there is really nothing in them.
            if (file_hash(walk_path) != empty_file_digests.md5) continue;
            found.emplace(join_paths({step.root, f}, {.strict = true}), walk_path);
        }
    }
    return {found.begin(), found.end()};
}

}  // namespace

std::vector<std::string> remove_empty_files(const std::string& root_directory, bool dry_run, bool ignore_errors) {
    std::vector<std::string> result;
    // The search is complete before the first removal, so deleting cannot disturb the walk.
    const auto found = empty_files_below(root_directory);
    for (const auto& [shown, walk_path] : found) {
        result.push_back(shown);
        (void)walk_path;
    }
    if (dry_run) return result;
    for (const auto& [shown, walk_path] : found) {
        try {
            remove_entry(walk_path);
        } catch (const OSError&) {
            if (!ignore_errors) throw;
            log().info(fmt::format("File {0} could not be deleted", shown));
        }
    }
    return result;
}

// Looks for files with the same content as file_path, going from cheap to costly checks: size,
// first 20 bytes, then SHA-256. file_path itself is also returned when it lies below the
// directory.
LazySequence<std::string> dup_finder(const std::string& file_path, const std::string& directory) {
    const auto size = size_of(file_path);
    if (size == 0) {
        // Empty files all equal each other, so a dry run of the removal supplies the list without
        // touching the disk. Unlike the other case, this search is finished before the sequence is
        // returned.
        auto list = std::make_shared<std::vector<std::string>>(remove_empty_files(directory, true));
        auto index = std::make_shared<std::size_t>(0);
        return LazySequence<std::string>([list, index]() -> std::optional<std::string> {
            if (*index >= list->size()) return std::nullopt;
            return (*list)[(*index)++];
        });
    }
    auto head = head_bytes(file_path, 20);
    if (!head) raise_os_error(errno, fmt::format("{}: {}", std::strerror(errno), file_path));

    struct State {
        LazySequence<WalkStep> walk;
        std::deque<std::string> pending;  // walk texts of the current folder's files
        std::string file_path;
        std::uintmax_t size;
        std::string head;
        std::optional<std::string> digest;  // of file_path, made once when first needed
    };
    auto st = std::make_shared<State>(State{_walk(directory), {}, file_path, size, std::move(*head), std::nullopt});
    return LazySequence<std::string>([st]() -> std::optional<std::string> {
        for (;;) {
            while (st->pending.empty()) {
                auto step = st->walk.next();
                if (!step) return std::nullopt;
                for (const auto& f : step->files) st->pending.push_back(join_text(step->root, f));
            }
            const std::string candidate = std::move(st->pending.front());
            st->pending.pop_front();
            const std::string absolute = join_paths({candidate});
            if (size_of(candidate) != st->size) continue;
            try {
                auto h = head_bytes(candidate, 20);
                if (!h) raise_os_error(errno, candidate);
                if (*h != st->head) continue;
                // Waits for the first candidate that agrees in size and head, so a search without
                // one never hashes file_path.
                if (!st->digest) st->digest = file_hash(st->file_path, "sha256");
                if (file_hash(candidate, "sha256") == *st->digest) return absolute;
            } catch (const OSError&) {
                log().warning(fmt::format("Could not open file to compare - {0}", absolute));
            }
        }
    });
}

std::vector<std::vector<std::string>> directory_duplicates(const std::string& directory, std::string_view hash_type,
                                                           FindFilesOptions options) {
    // The vector keeps the groups in the order first seen, and the map only finds a group's
    // position. For sizes 5, 7, 5 the third file does not insert position 2 but gets back position
    // 0 and joins the first group.
    std::vector<std::pair<std::uintmax_t, std::vector<std::string>>> by_size;
    std::unordered_map<std::uintmax_t, std::size_t> size_index;
    for (const auto& f : find_files<std::string>(directory, options)) {
        const auto s = size_of(f);
        auto [it, added] = size_index.emplace(s, by_size.size());
        if (added) by_size.push_back({s, {}});
        by_size[it->second].second.push_back(f);
    }
    std::vector<std::vector<std::string>> by_digest;
    std::unordered_map<std::string, std::size_t> digest_index;
    for (const auto& [s, members] : by_size) {
        // A file whose size is unique cannot have a duplicate, so it is never read.
        if (members.size() < 2) continue;
        for (const auto& m : members) {
            auto d = file_hash(m, hash_type);
            auto [it, added] = digest_index.emplace(std::move(d), by_digest.size());
            if (added) by_digest.emplace_back();
            by_digest[it->second].push_back(m);
        }
    }
    std::vector<std::vector<std::string>> result;
    for (auto& g : by_digest)
        if (g.size() > 1) result.push_back(std::move(g));
    return result;
}

void touch(const fs::path& path) {
#if defined(__unix__) || defined(__APPLE__)
    // Without a truncating flag, existing content stays as it is. The mode applies only to a newly
    // created file and is reduced by the process's umask.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) raise_os_error(errno, fmt::format("{}: {}", std::strerror(errno), path.string()));
    // A null time pointer sets both access and modification time to the current time.
    if (::futimens(fd, nullptr) != 0) {
        // Saved because close may overwrite errno before the message is built.
        const int err = errno;
        ::close(fd);
        raise_os_error(err, fmt::format("{}: {}", std::strerror(err), path.string()));
    }
    ::close(fd);
#else
    {
        // Append mode creates a missing file and leaves an existing one's content alone. The block
        // closes the file before its time is set.
        std::ofstream f(path, std::ios::app | std::ios::binary);
        if (!f) raise_os_error(errno, fmt::format("{}: {}", std::strerror(errno), path.string()));
    }
    std::error_code ec;
    fs::last_write_time(path, fs::file_time_type::clock::now(), ec);
    if (ec) raise_from(ec, path.string());
#endif
}

namespace {

void copy_with_mode(const std::string& src, const std::string& dst) {
    std::error_code ec;
    fs::copy_file(src, dst, fs::copy_options::overwrite_existing, ec);
    if (ec) raise_from(ec, fmt::format("{}: {} -> {}", ec.message(), src, dst));
    // The permissions are set in a step of their own, so a target that already existed also takes
    // over those of the source.
    const auto perms = fs::status(src, ec).permissions();
    if (!ec) fs::permissions(dst, perms, fs::perm_options::replace, ec);
    if (ec) raise_from(ec, fmt::format("{}: {}", ec.message(), dst));
}

}  // namespace

// Copies one way, from dir1 to dir2, and deletes nothing in dir2. Existing targets that differ are
// replaced only with overwrite set; otherwise the difference is just logged.
void sync_dirs(const std::string& dir1, const std::string& dir2, bool checksums, bool overwrite,
               bool only_log_errors) {
    const fs::path base = join_paths({dir1});
    for (const auto& source : find_files<std::string>(dir1)) {
        // Both sides are absolute before the comparison: for dir1 "src", the source "src/a/b.txt"
        // gives "a/b.txt", which is then placed below dir2.
        const std::string rel = fs::path(join_paths({source})).lexically_relative(base).string();
        const std::string target = join_text(dir2, rel);
        std::error_code ec;
        fs::create_directories(fs::path(target).parent_path(), ec);

        bool copy = false;
        if (fs::exists(target, ec)) {
            if (size_of(source) != size_of(target)) {
                log().info(fmt::format("File sizes do not match: {} - {}", source, target));
                copy = overwrite;
            } else if (checksums && file_hash(source) != file_hash(target)) {
                log().warning(fmt::format("Files do not match: {} - {}", source, target));
                copy = overwrite;
            }
            if (copy) log().info(fmt::format("Overwriting {}", target));
        } else {
            log().info(fmt::format("Copying {} to {}", source, target));
            copy = true;
        }
        if (!copy) continue;
        try {
            copy_with_mode(source, target);
        } catch (const OSError&) {
            if (!only_log_errors) throw;
            log().error(fmt::format("Could not copy {} to {}", source, target));
        }
    }
}

}  // namespace tarvik
