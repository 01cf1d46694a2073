/*
 * Resolves names of external programs to paths by trying a fixed series of places and returning
 * the first match. Each public lookup takes a ToolEnvironment, which holds the variables, search
 * path, folders and platform; from_process fills one from the running process. Most lookups go
 * through on_search_path, which splits the search path and hands each folder to entry_named, the
 * place where Windows case rules apply. Platform rules follow the platform value in that
 * environment, so Windows rules can run on another system.
 */
#include "korvane/tools/tool_discovery.h"

#include <algorithm>
#include <functional>
#include <system_error>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "korvane/base/paths.h"
#include "korvane/models/exceptions.h"
#include "tarvik/string_manipulation_text.h"

namespace fs = std::filesystem;

// POSIX leaves the declaration of this variable to the program, and it has to stand at global
// scope to name the C library's array.
extern char** environ;

namespace korvane {

namespace {

bool is_file(const fs::path& p) {
    // The error_code overload keeps an unreadable or missing path from throwing; it simply counts
    // as no file.
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

bool exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

// Windows has no execute bit: any file counts.
bool is_executable(const fs::path& p, tarvik::Platform platform) {
    // Folders usually carry the execute bit too, so the access check below would accept them
    // without this test.
    if (!is_file(p)) return false;
    if (tarvik::is_windows(platform)) return true;
#if defined(_WIN32)
    return true;
#else
    return ::access(p.c_str(), X_OK) == 0;
#endif
}

// Joins a relative path to the environment's current folder, itself first resolved against the
// process's folder when relative: "bin/x" with "/work" gives "/work/bin/x". An empty path gives
// the current folder, which callers use by passing {}.
fs::path make_absolute(const fs::path& p, const ToolEnvironment& env) {
    if (p.is_absolute()) return p;
    fs::path base = env.current_dir;
    if (!base.is_absolute()) {
        std::error_code ec;
        base = fs::absolute(base, ec);
    }
    return base / p;
}

// The entry of `dir` called `name` that passes `accept`. Windows file names
// ignore case, so there the folder is searched when the exact name is missing.
std::optional<fs::path> entry_named(const fs::path& dir, const std::string& name, tarvik::Platform platform,
                                    const std::function<bool(const fs::path&)>& accept) {
    // Joining with an absolute `name` discards `dir`, so such a name is tested as it stands.
    fs::path exact = dir / name;
    if (accept(exact)) return exact;
    if (!tarvik::is_windows(platform)) return std::nullopt;
    std::error_code ec;
    std::vector<fs::path> matches;
    const std::string wanted = tarvik::text::lower_ascii(name);
    // A folder that cannot be opened or read further sets `ec` and ends the loop; matches found
    // until then still count.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (tarvik::text::lower_ascii(it->path().filename().string()) == wanted) matches.push_back(it->path());
    // Directory order is unspecified; sorting makes the choice repeatable when several names
    // differ only in case.
    std::sort(matches.begin(), matches.end());
    for (const auto& m : matches)
        if (accept(m)) return m;
    return std::nullopt;
}

// Names a Windows program may carry: the name itself when it already ends in
// one of PATHEXT's suffixes, else the name with each suffix.
std::vector<std::string> windows_program_names(const std::string& name, const ToolEnvironment& env) {
    std::string pathext = env.get("PATHEXT").value_or(".COM;.EXE;.BAT;.CMD");
    std::vector<std::string> exts;
    size_t start = 0;
    while (start <= pathext.size()) {
        size_t end = pathext.find(';', start);
        if (end == std::string::npos) end = pathext.size();
        // Empty pieces, as in ".EXE;;.BAT", are dropped; an empty suffix would match the end of
        // every name below.
        if (end > start) exts.push_back(pathext.substr(start, end - start));
        start = end + 1;
    }
    const std::string lname = tarvik::text::lower_ascii(name);
    for (const auto& ext : exts) {
        const std::string lext = tarvik::text::lower_ascii(ext);
        if (lname.size() >= lext.size() && lname.compare(lname.size() - lext.size(), lext.size(), lext) == 0)
            return {name};
    }
    // PATHEXT's order is kept, so it decides which suffix is tried first: "tool" with ".COM;.EXE"
    // gives "tool.COM", then "tool.EXE".
    std::vector<std::string> names;
    for (const auto& ext : exts) names.push_back(name + ext);
    return names;
}

std::vector<std::string> program_names(const std::string& name, const ToolEnvironment& env) {
    if (tarvik::is_windows(env.platform)) return windows_program_names(name, env);
    return {name};
}

// The program on the executable search path, as an absolute path.
std::optional<fs::path> on_search_path(const std::string& name, const ToolEnvironment& env) {
    if (name.empty()) return std::nullopt;
    const char sep = tarvik::is_windows(env.platform) ? ';' : ':';
    const auto names = program_names(name, env);
    auto accept = [&](const fs::path& p) { return is_executable(p, env.platform); };
    const std::string& path = env.search_path;
    size_t start = 0;
    // `<=` lets a trailing separator yield its empty last entry: for "/a:" the second pass starts
    // at 3, the size, and searches the current folder. An empty search path likewise gives one
    // pass there.
    while (start <= path.size()) {
        size_t end = path.find(sep, start);
        if (end == std::string::npos) end = path.size();
        // An empty entry stands for the current folder.
        fs::path dir = make_absolute(path.substr(start, end - start), env);
        // Names are tried within one folder before moving on, so an earlier folder wins over an
        // earlier suffix.
        for (const auto& n : names)
            if (auto hit = entry_named(dir, n, env.platform, accept)) return hit;
        start = end + 1;
    }
    return std::nullopt;
}

// The first file directly in `dir` whose lower-cased name is `name` or `name` + ".exe".
std::optional<fs::path> ffmpeg_folder_file(const fs::path& dir, const std::string& name) {
    const std::string plain = tarvik::text::lower_ascii(name);
    const std::string exe = plain + ".exe";
    std::error_code ec;
    std::vector<fs::path> matches;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string fname = tarvik::text::lower_ascii(it->path().filename().string());
        if ((fname == plain || fname == exe) && is_file(it->path())) matches.push_back(it->path());
    }
    if (matches.empty()) return std::nullopt;
    // The smallest path wins whatever the listing order: "ffmpeg" comes before "ffmpeg.exe".
    return *std::min_element(matches.begin(), matches.end());
}

}  // namespace

fs::path user_ffmpeg_dir(tarvik::Platform p) { return user_data_dir(p).parent_path() / "FFmpeg"; }

ToolEnvironment ToolEnvironment::from_process(tarvik::Platform p) {
    ToolEnvironment env;
    env.platform = p;
    for (char** e = environ; e && *e; ++e) {
        std::string_view kv(*e);
        auto eq = kv.find('=');
        // Entries starting with "=" are skipped; Windows keeps per-drive folders in such entries.
        // For a repeated name, emplace keeps the first value.
        if (eq != std::string_view::npos && eq > 0)
            env.environment.emplace(std::string(kv.substr(0, eq)), std::string(kv.substr(eq + 1)));
    }
    // `get` needs the platform and variables set above. It reports an empty PATH as absent, so the
    // fallback covers that case too.
    if (auto path = env.get("PATH")) env.search_path = *path;
    else env.search_path = tarvik::is_windows(p) ? "" : "/usr/local/bin:/usr/bin:/bin";
    std::error_code ec;
    env.current_dir = fs::current_path(ec);
    env.ffmpeg_dir = user_ffmpeg_dir(p);
    return env;
}

std::optional<std::string> ToolEnvironment::get(std::string_view name) const {
    auto found = environment.find(std::string(name));
    // An exact spelling takes precedence; the scan for another case runs only when it is missing,
    // not when its value is empty.
    if (found == environment.end() && tarvik::is_windows(platform)) {
        const std::string wanted = tarvik::text::upper_ascii(name);
        found = std::find_if(environment.begin(), environment.end(),
                             [&](const auto& kv) { return tarvik::text::upper_ascii(kv.first) == wanted; });
    }
    if (found == environment.end() || found->second.empty()) return std::nullopt;
    return found->second;
}

std::optional<fs::path> find_ffmpeg_file(const std::string& name, bool raise_on_missing, const ToolEnvironment& env) {
    auto missing = [&]() -> std::optional<fs::path> {
        if (raise_on_missing) throw MissingFF(name);
        return std::nullopt;
    };

    // Taken without an existence check: a wrong value shows when the tool runs.
    if (auto value = env.get("KV_" + tarvik::text::upper_ascii(name))) return make_absolute(*value, env);

    const bool windows = tarvik::is_windows(env.platform);
    const std::string local_name = windows ? name + ".exe" : name;
    // Any regular file is accepted here, without the execute check that the search path applies.
    if (auto hit = entry_named(make_absolute({}, env), local_name, env.platform, is_file))
        return make_absolute(*hit, env);

    if (auto hit = on_search_path(name, env)) return make_absolute(*hit, env);

    std::error_code ec;
    if (!fs::is_directory(env.ffmpeg_dir, ec)) return missing();
    if (auto hit = ffmpeg_folder_file(env.ffmpeg_dir, name)) return make_absolute(*hit, env);
    if (auto hit = ffmpeg_folder_file(env.ffmpeg_dir / "bin", name)) return make_absolute(*hit, env);
    return missing();
}

std::optional<fs::path> find_hdr10plus_tool(const ToolEnvironment& env) {
    // Used as given: neither made absolute nor checked.
    if (auto value = env.get("KV_HDR10PLUS")) return fs::path(*value);
    if (auto hit = on_search_path("hdr10plus_tool", env)) return hit;
    if (auto hit = on_search_path("hdr10plus_parser", env)) return hit;
    return std::nullopt;
}

std::optional<fs::path> where(const std::string& file_name, bool portable_mode, const ToolEnvironment& env) {
    if (auto hit = on_search_path(file_name, env)) return hit;
    if (!portable_mode || file_name.empty()) return std::nullopt;
    // A portable build keeps the tools beside itself; on Windows they carry ".exe".
    std::vector<std::string> names{file_name};
    // A name already ending in a PATHEXT suffix comes back unchanged, and the comparison keeps it
    // from being tried twice.
    if (tarvik::is_windows(env.platform))
        for (const auto& n : windows_program_names(file_name, env))
            if (n != file_name) names.push_back(n);
    const fs::path here = make_absolute({}, env);
    for (const auto& n : names)
        if (auto hit = entry_named(here, n, env.platform, exists)) return hit;
    return std::nullopt;
}

std::optional<fs::path> find_hw_encoder_tool(const std::string& base_name, bool portable_mode,
                                             const ToolEnvironment& env) {
    // Both places are searched for the 64-bit name first, so in portable mode a "NVEncC64" in the
    // current folder wins over a "NVEncC" on the search path.
    if (auto hit = where(base_name + "64", portable_mode, env)) return hit;
    return where(base_name, portable_mode, env);
}

}  // namespace korvane
