/*
 * Holds process-wide values that are computed once and handed out by reference: a version text,
 * three folders and three lookup tables. Each accessor keeps its value in a function-local static,
 * so it is built on the first call and the reference stays usable while the program runs. The
 * folders are requested during static initialisation, while the tables wait for their first use.
 * Each table also has an attribute form derived from its plain maps, so an edit to a make function
 * reaches both.
 */
#include "tarvik/shared_variables.h"

#include <fmt/format.h>

#include <cstdlib>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#include <pwd.h>
#include <unistd.h>
#endif

namespace tarvik {

namespace fs = std::filesystem;

const std::string& version_string() {
    // The C++ run time the program was built against: the compiler's own version.
#if defined(__clang__)
    static const std::string v = fmt::format("{}.{}.{}", __clang_major__, __clang_minor__, __clang_patchlevel__);
#elif defined(__GNUC__)
    // Clang defines __GNUC__ too, so its own macro has to be tested first.
    static const std::string v = fmt::format("{}.{}.{}", __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
#else
    static const std::string v = "0.0.0";
#endif
    return v;
}

// A later change of working directory does not alter the result. The error_code overloads turn a
// failed lookup into an empty path; an exception here would end the program, because the first
// call can happen during static initialisation.
const fs::path& current_root() {
    static const fs::path p = [] {
        std::error_code ec;
        fs::path cwd = fs::current_path(ec);
        return ec ? fs::path() : fs::absolute(cwd, ec);
    }();
    return p;
}

const fs::path& temp_directory() {
    static const fs::path p = [] {
        std::error_code ec;
        fs::path t = fs::temp_directory_path(ec);
        return ec ? fs::path("/tmp") : t;
    }();
    return p;
}

const fs::path& home() {
    static const fs::path p = []() -> fs::path {
#if defined(_WIN32)
        // An empty variable counts as unset, here and for HOME below.
        if (const char* h = std::getenv("USERPROFILE"); h && *h) return fs::absolute(h);
        const char* drive = std::getenv("HOMEDRIVE");
        const char* rest = std::getenv("HOMEPATH");
        // The two parts are joined as plain text: "C:" and "\Users\me" give "C:\Users\me".
        if (drive && rest) return fs::path(std::string(drive) + rest);
        return fs::path("~");
#else
        if (const char* h = std::getenv("HOME"); h && *h) return fs::absolute(h);
        // The path copies pw_dir at once, which matters because getpwuid returns storage that a
        // later call may overwrite.
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return fs::path(pw->pw_dir);
        // This is a literal tilde; std::filesystem does not expand it.
        return fs::path("~");
#endif
    }();
    return p;
}

namespace {

// The load-time folders are fixed when the library loads, not at their first use.
[[maybe_unused]] const bool g_folders_fixed = (current_root(), temp_directory(), home(), true);

Value texts(std::initializer_list<const char*> items) {
    Value::List l;
    for (const char* s : items) l.emplace_back(s);
    return Value(std::move(l));
}

// Plain maps all the way down; the attribute forms are made from these.
Dict make_common_variables() {
    // The digests are copied from the header's constants, so the table and empty_file_digests
    // cannot drift apart.
    return Dict{{"hashes",
                 Dict{{"empty_file", Dict{{"md5", std::string(empty_file_digests.md5)},
                                          {"sha1", std::string(empty_file_digests.sha1)},
                                          {"sha256", std::string(empty_file_digests.sha256)}}}}}};
}

Dict make_reg_exps() {
    // The path patterns avoid nested quantifiers, so that no input makes them
    // backtrack without end. The POSIX "valid" pattern accepts exactly the texts
    // of U+0001..U+00FF (the slash is among them).
    const char* win_valid =
        R"re(^(?!.*\.$)(?:[a-zA-Z]:\\|\\\\\?\\|\\\\\.\\|\\\\?)?(?:(?!(?:CLOCK\$(?:\\|$)|(?:CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9]| )(?:\\|$|\.)))[^\x00-\x1f<>:/"\\|?*]+(?:\\|$))*$)re";
    // The dot is not in this set, so file.txt fails here although the POSIX "safe" pattern accepts
    // it.
    const char* win_safe = R"re(^([a-zA-Z]:\\)?[\w\d _\-\\\(\)]+$)re";
    // Takes one or more printable ASCII characters except the listed separators and wildcards: "a
    // b.txt" matches, "a/b" and an empty text do not.
    const char* filename = R"re(^((?![><:/"\\\|\?\*])[ -~])+$)re";
    const char* nix_valid = R"re(^[\x01-\xFF]*$)re";
    const char* nix_safe = R"re(^[\w\d\. _\-/\(\)]+$)re";
    // Linux and macOS share this one map, so an edit here changes both entries.
    Dict nix{{"valid", nix_valid}, {"safe", nix_safe}, {"filename", filename}};
    // In the Python patterns the groups carry the result: __version__ = "1.0" gives "version" and
    // "1.0". A docstring lands in group 1 or group 2 depending on its quote style.
    return Dict{
        {"path", Dict{{"windows", Dict{{"valid", win_valid}, {"safe", win_safe}, {"filename", filename}}},
                      {"linux", nix},
                      {"mac", nix}}},
        {"python",
         Dict{{"module",
               Dict{{"attributes", R"re(__([a-z]+)__ *= *[\'"](.+)[\'"])re"},
                    {"imports", R"re(^ *\t*(?:import|from)[ ]+(?:(\w+)[, ]*)+)re"},
                    {"functions", R"re(^ *\t*def +(\w+)\()re"},
                    {"classes", R"re(^ *\t*class +(\w+)\()re"},
                    {"docstrings", R"re(^ *\t*"""(.*)"""|\'\'\'(.*)\'\'\')re"}}}}},
        {"pii", Dict{{"phone_number", Dict{{"us", R"re(((?:\(? ?\d{3} ?\)?[\. \-]?)?\d{3}[\. \-]?\d{4}))re"}}}}},
    };
}

// The nine keys must stay in step with extension_group_names in the header, which lists the same
// names in the same order.
Dict make_common_exts() {
    return Dict{
        {"pictures", texts({".jpeg", ".jpg", ".png", ".gif", ".bmp", ".tif", ".tiff", ".ico", ".mng", ".tga", ".psd",
                            ".xcf", ".svg", ".icns"})},
        {"video", texts({".mkv", ".avi", ".mp4", ".mov", ".flv", ".mpeg", ".mpg", ".3gp", ".m4v", ".ogv", ".asf",
                         ".m1v", ".m2v", ".mpe", ".wmv", ".rm", ".qt", ".3g2", ".vob"})},
        {"music", texts({".mp3", ".ogg", ".wav", ".flac", ".aif", ".aiff", ".au", ".m4a", ".wma", ".mp2", ".m4p",
                         ".aac", ".ra", ".mid", ".midi", ".mus", ".psf"})},
        {"documents", texts({".doc", ".docx", ".pdf", ".xls", ".xlsx", ".ppt", ".pptx", ".csv", ".epub", ".gdoc",
                             ".odt", ".rtf", ".txt", ".info", ".xps", ".gslides", ".gsheet", ".pages", ".msg", ".tex",
                             ".wpd", ".wps"})},
        {"archives", texts({".zip", ".rar", ".7z", ".tar.gz", ".tgz", ".gz", ".bzip", ".bzip2", ".bz2", ".xz", ".lzma",
                            ".bin", ".tar"})},
        {"cd_images", texts({".iso", ".nrg", ".img", ".mds", ".mdf", ".cue", ".daa"})},
        {"scripts", texts({".py", ".sh", ".bat"})},
        {"binaries", texts({".msi", ".exe"})},
        {"markup", texts({".html", ".htm", ".xml", ".yaml", ".json", ".raml", ".xhtml", ".kml"})},
    };
}

// The attribute form is stored by key, since the extension-group names are
// protected against member-name writes; nested maps become attribute maps.
Namespace attribute_form(const Dict& d) {
    Namespace n;
    // Recurses into maps only; lists and texts are stored as they are, so a map inside a list
    // would keep its plain form.
    for (const auto& [k, v] : d) n.set(k, v.is_map() ? Value(attribute_form(v.as_map())) : v);
    return n;
}

}  // namespace

const Dict& common_variables() {
    static const Dict d = make_common_variables();
    return d;
}
// Building this form calls common_variables() first, so the plain table exists before it is
// converted. The other two pairs work the same way.
const Namespace& variables() {
    static const Namespace n = attribute_form(common_variables());
    return n;
}
const Dict& reg_exps() {
    static const Dict d = make_reg_exps();
    return d;
}
const Namespace& regex() {
    static const Namespace n = attribute_form(reg_exps());
    return n;
}
const Dict& common_exts() {
    static const Dict d = make_common_exts();
    return d;
}
const Namespace& exts() {
    static const Namespace n = attribute_form(common_exts());
    return n;
}

}  // namespace tarvik
