/*
 * Runs the tool finders against throwaway folders and checks which path, if any, they return. A
 * table row describes one case: make_entries lays its files out on disk, sandbox_env turns its
 * variables, platform and search path into a ToolEnvironment, and lookup hands that to the finder
 * the row names. The rows pass their settings in explicitly instead of changing the process. Two
 * further tests cover what the table leaves out: the exception for a missing FFmpeg, and the
 * environment read from the process when a caller passes none.
 */
#include "korvane/tools/tool_discovery.h"

#include <gtest/gtest.h>

#include <functional>

#include "korvane/models/exceptions.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using korvane::ToolEnvironment;
using tarvik::Platform;

// A sandbox: "cwd" is the current folder, "bin1" and "bin2" the search path
// (in that order), "ffmpeg" the per-user FFmpeg folder (present only when a
// row puts something in it).
enum class Kind { Exec, Plain, Dir };
// The path is relative to the sandbox root, and its first part picks the place being tested, as in
// "bin2/ffmpeg". Plain means a file without the execute bit, so a row can tell a place that needs
// an executable from one that takes any file.
struct Entry {
    std::string path;
    Kind kind;
};
Entry exe(std::string p) { return {std::move(p), Kind::Exec}; }
Entry plain(std::string p) { return {std::move(p), Kind::Plain}; }
Entry dir(std::string p) { return {std::move(p), Kind::Dir}; }

// Picks the finder that lookup calls. Hdr10 uses neither the name nor the portable flag, so its
// rows leave the name empty.
enum class Fn { FindFF, Hdr10, Where, HwTool };

// Rows are filled by position, so reordering the fields would break the table. search_path stays
// last because it has a default: only a row that needs another path has to give one.
struct Row {
    const char* what;
    Fn fn;
    std::string name;
    Platform platform;
    bool portable;
    std::map<std::string, std::string> env;
    std::vector<Entry> files;
    // Relative to the sandbox; "=" marks a text expected unchanged; nullopt = not found.
    std::optional<std::string> expected;
    std::string search_path = "bin1:bin2";  // entries relative to the sandbox
};

// ffmpeg_dir is set whether or not the folder exists, since a missing folder is one of the cases
// tested.
ToolEnvironment sandbox_env(const fs::path& root, const Row& row) {
    ToolEnvironment env;
    env.environment = row.env;
    env.platform = row.platform;
    env.current_dir = root / "cwd";
    env.ffmpeg_dir = root / "ffmpeg";
    // Rows write ":" on any platform, and the separator is swapped here. For a Windows row
    // "bin1:bin2" becomes "<root>/bin1;<root>/bin2".
    const char sep = row.platform == Platform::Windows ? ';' : ':';
    std::string path;
    size_t start = 0;
    // The "<=" lets an empty last entry have its own pass. With "bin1:bin2" (9 characters) the
    // passes start at 0 and 5, then start becomes 10 and the loop ends. An empty text gets one
    // pass that adds nothing.
    while (start <= row.search_path.size()) {
        size_t end = row.search_path.find(':', start);
        if (end == std::string::npos) end = row.search_path.size();
        std::string entry = row.search_path.substr(start, end - start);
        // Testing start as well as path keeps an empty first entry: ":bin1" gives ":<root>/bin1",
        // although path is still empty when the second entry is reached.
        if (!path.empty() || start > 0) path += sep;
        // "@" keeps an entry relative to the current folder.
        if (!entry.empty() && entry[0] == '@') path += entry.substr(1);
        else if (!entry.empty()) path += (root / entry).string();
        start = end + 1;
    }
    env.search_path = path;
    return env;
}

// The current folder and both search folders exist in each sandbox, even when empty. The FFmpeg
// folder is not made here, so that a row can test its absence.
void make_entries(const fs::path& root, const std::vector<Entry>& files) {
    fs::create_directories(root / "cwd");
    fs::create_directories(root / "bin1");
    fs::create_directories(root / "bin2");
    for (const auto& e : files) {
        fs::path p = root / e.path;
        if (e.kind == Kind::Dir) {
            fs::create_directories(p);
            continue;
        }
        kvtest::write_file(p, "#!/bin/sh\n");
        auto perms = e.kind == Kind::Exec ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write;
        // Replacing the whole mode, not adding to it, ensures that a Plain file has no execute
        // bit, whatever mode it was created with. The rows about skipped files on the search path
        // depend on this.
        fs::permissions(p, perms, fs::perm_options::replace);
    }
}

// Brings the finders' different parameter lists down to one call, so a single loop can check them
// all. Each gets the row's environment explicitly, never the default one.
std::optional<fs::path> lookup(const Row& row, const ToolEnvironment& env) {
    switch (row.fn) {
        // With false a missing file comes back as nullopt. The throwing form has its own test
        // below.
        case Fn::FindFF: return korvane::find_ffmpeg_file(row.name, false, env);
        case Fn::Hdr10: return korvane::find_hdr10plus_tool(env);
        case Fn::Where: return korvane::where(row.name, row.portable, env);
        case Fn::HwTool: return korvane::find_hw_encoder_tool(row.name, row.portable, env);
    }
    // Reached only if fn holds a value outside the enum, as each named value returns above.
    return std::nullopt;
}

// Short names keep the rows readable. The platform is part of the row's data and is not taken from
// the machine running the test.
constexpr Platform L = Platform::Linux;
constexpr Platform W = Platform::Windows;
constexpr Platform M = Platform::MacOS;

// Most ordering rows put a candidate in two places and expect the one searched first. In "file in
// the current folder wins over the search path" the winner is a Plain file and the loser an
// executable, so the row also shows that the current folder needs no execute bit. For the HDR10+
// tool and the hardware encoders the name outranks the folder: with NVEncC in bin1 and NVEncC64 in
// bin2, the result is bin2/NVEncC64.
TEST(ToolLookup, PlacesInOrder) {
    const std::vector<Row> rows = {
        // FFmpeg and ffprobe: the variable first, taken without any check.
        {"variable wins, even for a missing file", Fn::FindFF, "ffmpeg", L, false,
         {{"KV_FFMPEG", "/nowhere/ffmpeg"}}, {plain("cwd/ffmpeg"), exe("bin1/ffmpeg")}, "=/nowhere/ffmpeg"},
        {"relative variable made absolute against the current folder", Fn::FindFF, "ffmpeg", L, false,
         {{"KV_FFMPEG", "tools/ff"}}, {}, "cwd/tools/ff"},
        {"empty variable is ignored", Fn::FindFF, "ffmpeg", L, false, {{"KV_FFMPEG", ""}}, {exe("bin1/ffmpeg")},
         "bin1/ffmpeg"},
        {"ffprobe has its own variable", Fn::FindFF, "ffprobe", L, false,
         {{"KV_FFMPEG", "/a/ffmpeg"}, {"KV_FFPROBE", "/b/ffprobe"}}, {}, "=/b/ffprobe"},
        {"Windows variable names ignore case", Fn::FindFF, "ffmpeg", W, false, {{"Kv_FFmpeg", "/c/ffmpeg.exe"}},
         {}, "=/c/ffmpeg.exe"},
        {"other systems' variable names do not", Fn::FindFF, "ffmpeg", L, false, {{"kv_ffmpeg", "/c/ffmpeg"}}, {},
         std::nullopt},
        // The current folder: the plain name, or the ".exe" name on Windows.
        {"file in the current folder wins over the search path", Fn::FindFF, "ffmpeg", L, false, {},
         {plain("cwd/ffmpeg"), exe("bin1/ffmpeg")}, "cwd/ffmpeg"},
        {"macOS takes the plain name too", Fn::FindFF, "ffprobe", M, false, {},
         {plain("cwd/ffprobe"), exe("bin1/ffprobe")}, "cwd/ffprobe"},
        {"a folder of that name in the current folder is skipped", Fn::FindFF, "ffmpeg", L, false, {},
         {dir("cwd/ffmpeg"), exe("bin1/ffmpeg")}, "bin1/ffmpeg"},
        {"no .exe names off Windows", Fn::FindFF, "ffmpeg", L, false, {}, {plain("cwd/ffmpeg.exe")}, std::nullopt},
        {"Windows: ffmpeg.exe in the current folder wins", Fn::FindFF, "ffmpeg", W, false, {},
         {plain("cwd/ffmpeg.exe"), plain("bin1/ffmpeg.exe")}, "cwd/ffmpeg.exe"},
        {"Windows: names in the current folder ignore case", Fn::FindFF, "ffmpeg", W, false, {},
         {plain("cwd/FFMPEG.EXE")}, "cwd/FFMPEG.EXE"},
        {"Windows: a plain name in the current folder is not taken", Fn::FindFF, "ffmpeg", W, false, {},
         {plain("cwd/ffmpeg"), plain("bin2/ffmpeg.exe")}, "bin2/ffmpeg.exe"},
        // The search path, in order, executables only (any file on Windows).
        {"search path order", Fn::FindFF, "ffmpeg", L, false, {}, {exe("bin1/ffmpeg"), exe("bin2/ffmpeg")},
         "bin1/ffmpeg"},
        {"non-executable file on the path is skipped", Fn::FindFF, "ffmpeg", L, false, {},
         {plain("bin1/ffmpeg"), exe("bin2/ffmpeg")}, "bin2/ffmpeg"},
        {"case matters on the path off Windows", Fn::FindFF, "ffmpeg", L, false, {}, {exe("bin1/FFmpeg")},
         std::nullopt},
        {"Windows: path names ignore case and take a PATHEXT suffix", Fn::FindFF, "ffmpeg", W, false, {},
         {plain("bin2/FFmpeg.Exe")}, "bin2/FFmpeg.Exe"},
        {"Windows: PATHEXT from the environment", Fn::FindFF, "ffmpeg", W, false, {{"PATHEXT", ".CMD"}},
         {plain("bin1/ffmpeg.exe"), plain("bin2/ffmpeg.cmd")}, "bin2/ffmpeg.cmd"},
        {"relative path entry resolved against the current folder", Fn::FindFF, "ffmpeg", L, false, {},
         {exe("cwd/tools/ffmpeg")}, "cwd/tools/ffmpeg", "@tools"},
        {"the ffprobe fallback name is looked up like the others", Fn::FindFF, "ffmpeg.ffprobe", L, false, {},
         {exe("bin2/ffmpeg.ffprobe")}, "bin2/ffmpeg.ffprobe"},
        // The per-user FFmpeg folder, then its bin folder; names compared in lower case.
        {"FFmpeg folder missing", Fn::FindFF, "ffmpeg", L, false, {}, {}, std::nullopt},
        {"FFmpeg.EXE in the bin folder is found on any system", Fn::FindFF, "ffmpeg", L, false, {},
         {plain("ffmpeg/bin/FFmpeg.EXE")}, "ffmpeg/bin/FFmpeg.EXE"},
        {"the folder itself before its bin", Fn::FindFF, "ffprobe", L, false, {},
         {plain("ffmpeg/bin/ffprobe"), plain("ffmpeg/FFPROBE")}, "ffmpeg/FFPROBE"},
        {"folders in the FFmpeg folder are skipped", Fn::FindFF, "ffmpeg", W, false, {},
         {dir("ffmpeg/ffmpeg.exe"), plain("ffmpeg/bin/ffmpeg.exe")}, "ffmpeg/bin/ffmpeg.exe"},
        {"other names in the FFmpeg folder are not taken", Fn::FindFF, "ffmpeg", L, false, {},
         {plain("ffmpeg/ffmpeg-x"), plain("ffmpeg/bin/ffplay.exe")}, std::nullopt},
        {"the search path before the FFmpeg folder", Fn::FindFF, "ffmpeg", L, false, {},
         {plain("ffmpeg/ffmpeg"), exe("bin2/ffmpeg")}, "bin2/ffmpeg"},

        // The HDR10+ tool.
        {"KV_HDR10PLUS used unchanged", Fn::Hdr10, "", L, false, {{"KV_HDR10PLUS", "rel/hdr10plus"}},
         {exe("bin1/hdr10plus_tool")}, "=rel/hdr10plus"},
        {"hdr10plus_tool before hdr10plus_parser", Fn::Hdr10, "", L, false, {},
         {exe("bin1/hdr10plus_parser"), exe("bin2/hdr10plus_tool")}, "bin2/hdr10plus_tool"},
        {"hdr10plus_parser alone", Fn::Hdr10, "", L, false, {{"KV_HDR10PLUS", ""}},
         {exe("bin2/hdr10plus_parser")}, "bin2/hdr10plus_parser"},
        {"HDR10+ tool not in the current folder", Fn::Hdr10, "", L, false, {}, {exe("cwd/hdr10plus_tool")},
         std::nullopt},
        {"Windows: hdr10plus_tool.exe", Fn::Hdr10, "", W, false, {}, {plain("bin1/hdr10plus_tool.exe")},
         "bin1/hdr10plus_tool.exe"},

        // The hardware encoders: search path, and the current folder when portable.
        {"64-bit name first", Fn::HwTool, "NVEncC", L, false, {}, {exe("bin1/NVEncC"), exe("bin2/NVEncC64")},
         "bin2/NVEncC64"},
        {"plain name when no 64-bit one", Fn::HwTool, "QSVEncC", L, false, {}, {exe("bin2/QSVEncC")},
         "bin2/QSVEncC"},
        {"current folder ignored unless portable", Fn::HwTool, "VCEEncC", L, false, {}, {exe("cwd/VCEEncC64")},
         std::nullopt},
        {"portable: current folder", Fn::HwTool, "VCEEncC", L, true, {}, {plain("cwd/VCEEncC64")},
         "cwd/VCEEncC64"},
        {"portable: the search path still first", Fn::Where, "NVEncC64", L, true, {},
         {exe("cwd/NVEncC64"), exe("bin1/NVEncC64")}, "bin1/NVEncC64"},
        {"portable: 64-bit name on the path beats plain one here", Fn::HwTool, "NVEncC", L, true, {},
         {exe("cwd/NVEncC"), exe("bin1/NVEncC64")}, "bin1/NVEncC64"},
        {"Windows: .exe on the path", Fn::Where, "NVEncC64", W, false, {}, {plain("bin2/nvencc64.exe")},
         "bin2/nvencc64.exe"},
        {"Windows: a name with its suffix is taken as is", Fn::Where, "NVEncC64.exe", W, false, {},
         {plain("bin1/NVEncC64.exe")}, "bin1/NVEncC64.exe"},
        {"Windows portable: .exe beside the program", Fn::HwTool, "QSVEncC", W, true, {},
         {plain("cwd/QSVEncC64.exe")}, "cwd/QSVEncC64.exe"},
        {"nothing anywhere", Fn::HwTool, "NVEncC", W, true, {}, {}, std::nullopt},
    };

    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A new folder for each row keeps files of an earlier row from being found by a later one.
        kvtest::TempDir root("kvlookup");
        make_entries(root.path(), row.files);
        auto env = sandbox_env(root.path(), row);
        std::optional<fs::path> got;
        // An exception fails this row but not the loop, and got then stays empty.
        EXPECT_NO_THROW(got = lookup(row, env));
        if (!row.expected) {
            // The streamed text is evaluated only when the check fails, which means got holds a
            // value, so an empty optional is never dereferenced here.
            EXPECT_FALSE(got) << *got;
            continue;
        }
        if (!got) {
            // A fatal assertion would leave the test function and hide the results of the
            // remaining rows, so the failure is recorded and the loop goes on.
            ADD_FAILURE() << "not found";
            continue;
        }
        const std::string& e = *row.expected;
        // Results marked "=" are compared as text, since they need not lie in the sandbox. The
        // others are compared as paths by their spelling, so "bin2/FFmpeg.Exe" must come back with
        // the case it has on disk, not that of the requested name.
        if (e[0] == '=') EXPECT_EQ(got->string(), e.substr(1));
        else EXPECT_EQ(*got, root.path() / e);
    }
}

// Covers both states of the FFmpeg folder: present but empty, then gone. The search path and the
// current folder are the same folder, which holds nothing but the FFmpeg folder.
TEST(ToolLookup, MissingFFmpegRaisesOnlyWhenAsked) {
    kvtest::TempDir root("kvlookup");
    ToolEnvironment env;
    env.platform = Platform::Linux;
    env.current_dir = root.path();
    env.search_path = root.path().string();
    env.ffmpeg_dir = root.path() / "FFmpeg";
    fs::create_directories(env.ffmpeg_dir / "bin");

    EXPECT_FALSE(korvane::find_ffmpeg_file("ffprobe", false, env));
    // The exception's text must be exactly the name asked for, so a caller can tell which of the
    // tools is missing.
    for (const std::string name : {"ffmpeg", "ffprobe", "ffmpeg.ffprobe"}) {
        try {
            korvane::find_ffmpeg_file(name, true, env);
            ADD_FAILURE() << "no MissingFF for " << name;
        } catch (const korvane::MissingFF& e) {
            EXPECT_EQ(std::string(e.what()), name);
        }
    }
    // Without the folder the result must still be MissingFF, not a filesystem error from trying to
    // list it.
    fs::remove_all(env.ffmpeg_dir);
    EXPECT_THROW(korvane::find_ffmpeg_file("ffmpeg", true, env), korvane::MissingFF);
}

// The home, PATH and variable are replaced before anything is looked up, because the calls below
// read them from the process. The wrappers are locals, so they are destroyed in reverse order when
// the test ends.
TEST(ToolLookup, DefaultEnvironmentIsTheProcess) {
    kvtest::IsolatedHome home;
    kvtest::TempDir bin("kvbin");
    kvtest::write_file(bin / "NVEncC", "#!/bin/sh\n");
    // The search path accepts only executables off Windows, so without this mode the tool would
    // not be found.
    fs::permissions(bin / "NVEncC", fs::perms::owner_all, fs::perm_options::replace);
    kvtest::ScopedEnv path("PATH", bin.path().string());
    kvtest::ScopedEnv hdr("KV_HDR10PLUS", "my_hdr_tool");

    auto env = ToolEnvironment::from_process(Platform::Linux);
    EXPECT_EQ(env.search_path, bin.path().string());
    EXPECT_EQ(env.current_dir, fs::current_path());
    EXPECT_EQ(env.ffmpeg_dir, home.data_home() / "FFmpeg");
    EXPECT_EQ(korvane::user_ffmpeg_dir(Platform::Linux), home.data_home() / "FFmpeg");

    // No environment is passed from here on, so these calls depend on the defaults. The folder has
    // no NVEncC64, which makes the finder fall back to the plain name.
    EXPECT_EQ(korvane::find_hw_encoder_tool("NVEncC"), bin / "NVEncC");
    // No file called my_hdr_tool is created: the variable's value is returned as it stands,
    // neither checked nor made absolute.
    EXPECT_EQ(korvane::find_hdr10plus_tool(), fs::path("my_hdr_tool"));
    EXPECT_FALSE(korvane::where("VCEEncC64"));
}

}  // namespace
