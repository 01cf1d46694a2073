/*
 * Checks how the configuration record is built from defaults, filled from a YAML file, written
 * back, located on disk and converted from an older JSON file. A test sets up a ConfigSandbox,
 * puts a file in it or leaves it out, and builds a ConfigFile from the sandbox's hooks. From there
 * defaults() makes the record, and load() or save() moves values between that record and the file.
 * The checks then read the record, the captured log and the bytes on disk. Tools and environment
 * changes have to be in place before defaults() or load() is to find them. A few tests also change
 * state of the whole process, such as environment variables, a file-size limit or a signal
 * handler, and put it back afterwards.
 */
#include "korvane/storage/config_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fmt/format.h>

#include <csignal>
#include <functional>
#include <optional>
#include <utility>
#include <cstdlib>

#include "korvane/base/paths.h"
#include "korvane/base/stored_files.h"
#include "korvane/models/exceptions.h"
#include "korvane/storage/yaml_bridge.h"
#include "support/config_sandbox.h"
#include "support/log_capture.h"
#include "tarvik/errors.h"

namespace {

namespace fs = std::filesystem;
using korvane::Config;
using korvane::ConfigError;
using korvane::MissingFF;
using korvane::ordered_json;
using kvtest::ConfigSandbox;
using Strings = std::vector<std::string>;

// Building a std::string from a null pointer is undefined, so an unset variable becomes a visible
// mark. The mark also keeps "not set" apart from "set to an empty text".
std::string getenv_text(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "<unset>";
}

// The iteration order of a folder is unspecified, so the names are sorted before they are
// compared. Bare file names are kept, and hidden files are listed too, so a leftover temporary
// file shows up as an extra entry.
std::vector<fs::path> folder_entries(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

// ---- defaults and the file of defaults ------------------------------------------

TEST(ConfigDefaults, FieldsToolsAndFolders) {
    ConfigSandbox box;
    // NVEncC is present under its plain name alone, while QSVEncC has both names. The first shows
    // the fallback to the plain name, the second that the 64-bit name is preferred.
    box.tool("NVEncC");
    box.tool("QSVEncC64");
    box.tool("QSVEncC");
    auto env = box.env();
    // The text of the variable becomes the default as it stands, still relative. It is made
    // absolute when the record is saved, which ConfigSave checks with the same value.
    env.environment["KV_HDR10PLUS"] = "tools/hdr10plus_tool";
    const korvane::ConfigFile c_file(box.hooks(env));
    const Config c = c_file.defaults();

    EXPECT_EQ(c.version, "5.8.2");
    EXPECT_EQ(c.config_path, box.config_file());  // KV_CONFIG
    EXPECT_EQ(c.ffmpeg, box.bin() / "ffmpeg");
    EXPECT_EQ(c.ffprobe, box.bin() / "ffprobe");
    EXPECT_EQ(c.hdr10plus_parser, fs::path("tools/hdr10plus_tool"));
    EXPECT_EQ(c.nvencc, box.bin() / "NVEncC");  // no 64-bit name there
    EXPECT_EQ(c.qsvencc, box.bin() / "QSVEncC64");
    // No VCEEncC was put into the sandbox. A hardware encoder that is not found is an empty
    // optional and not an error, unlike FFmpeg and ffprobe, which load() insists on.
    EXPECT_EQ(c.vceencc, std::nullopt);
    EXPECT_EQ(c.work_path, box.home().workdir());  // KV_WORKDIR
    // A PathOrFalse holds either a path or false, and false stands for "no folder chosen". The
    // file stores the same false.
    EXPECT_EQ(c.output_directory, korvane::PathOrFalse(false));
    EXPECT_EQ(c.selected_profile, "Standard Profile");
    EXPECT_EQ(c.priority, "Normal");
    EXPECT_EQ(c.ui_scale, "1");
    EXPECT_EQ(c.sane_audio_selection.size(), 16u);
    EXPECT_EQ(c.profiles.size(), 3u);

    // Without KV_WORKDIR the work folder is the per-user data folder; nothing found stays absent.
    env = box.env();
    env.environment.erase("KV_WORKDIR");
    // The sandbox's own search path leads to a folder with ffmpeg and ffprobe in it, so it has to
    // be replaced for the lookups to fail.
    env.search_path = (box.root() / "empty").string();
    const korvane::ConfigFile bare_file(box.hooks(env));
    const Config bare = bare_file.defaults();
    EXPECT_EQ(bare.work_path, korvane::user_data_dir());
    EXPECT_EQ(bare.ffmpeg, std::nullopt);
    EXPECT_EQ(bare.nvencc, std::nullopt);
}

// Three starting points lead to a new file: no file, an empty one, and the 9 bytes of "version: ".
// The last has a version key without a value, yet it is treated as too short and replaced, not
// refused as corrupt like the longer texts in UnusableFilesFailAndStayByteIdentical.
TEST(ConfigLoad, MissingOrShortFileGetsTheDefaults) {
    for (const std::optional<std::string>& content :
         {std::optional<std::string>{}, std::optional<std::string>(""), std::optional<std::string>("version: ")}) {
        SCOPED_TRACE(content ? "\"" + *content + "\"" : "missing");
        ConfigSandbox box;
        fs::remove_all(box.config_file().parent_path());  // the folder is made too
        if (content) kvtest::write_file(box.config_file(), *content);
        // With this mode the fixture encoders would report several devices if they were run. The
        // empty encoder and device lists checked at the end therefore show that no query was made,
        // and not that a query found nothing.
        kvtest::ScopedEnv mode("KV_FIXTURE_MODE", "several");
        kvtest::LogCapture logs;

        const korvane::ConfigFile c_file = box.file(/*hw_fixtures=*/true);
        Config c = c_file.defaults();
        ASSERT_NO_THROW(c_file.load(c));

        EXPECT_TRUE(logs.has("DEBUG:Creating new config file " + box.config_file().string()));
        // What a short file held is kept beside it (an empty one held nothing).
        const fs::path kept = box.config_file().string() + ".bad";
        EXPECT_EQ(fs::exists(kept), content && !content->empty());
        if (content && !content->empty()) {
            EXPECT_EQ(kvtest::read_file(kept), *content);
            EXPECT_TRUE(logs.has("WARNING:The config file held less than a configuration; what it held is kept as " +
                                 kept.string()));
        }
        const ordered_json saved = box.saved();
        EXPECT_EQ(saved["version"], "5.8.2");
        EXPECT_FALSE(saved.contains("config_path"));
        // The record holds built-in profiles from defaults(), but they are left out of the file,
        // so a fresh configuration stores an empty map.
        EXPECT_EQ(saved["profiles"], ordered_json::object());
        EXPECT_EQ(saved["ffmpeg"], (box.bin() / "ffmpeg").string());
        EXPECT_EQ(saved["nvencc"], (kvtest::fixtures_dir() / "tools/NVEncC64").string());
        // A new file is no reason to ask the hardware encoders.
        EXPECT_FALSE(logs.has_prefix("INFO:Checking for available"));
        EXPECT_TRUE(c.nvencc_encoders.empty());
        EXPECT_TRUE(c.nvencc_devices.empty());
    }
}

// A new file is written before the tools are checked. MissingFF therefore leaves a file behind,
// with null for the tool that was not found, and the next start takes the path for an existing
// file.
TEST(ConfigLoad, NewFileWithoutFFmpegIsWrittenThenMissingFF) {
    {
        ConfigSandbox box(/*ff_tools=*/false);
        const korvane::ConfigFile c_file = box.file();
        Config c = c_file.defaults();
        // The exception is caught by hand because its text matters as well as its type.
        // ADD_FAILURE records a failure without throwing, so a load that wrongly succeeds is
        // reported and the checks below still run.
        try {
            c_file.load(c);
            ADD_FAILURE() << "loaded without FFmpeg";
        } catch (const MissingFF& e) {
            EXPECT_STREQ(e.what(), "ffmpeg");
        }
        EXPECT_TRUE(fs::exists(box.config_file()));
        EXPECT_TRUE(box.saved()["ffmpeg"].is_null());
    }
    {  // ffprobe alone missing: "ffmpeg.ffprobe" is the last resort.
        ConfigSandbox box(false);
        box.tool("ffmpeg");
        const korvane::ConfigFile c_file = box.file();
        Config c = c_file.defaults();
        try {
            c_file.load(c);
            ADD_FAILURE() << "loaded without ffprobe";
        } catch (const MissingFF& e) {
            EXPECT_STREQ(e.what(), "ffmpeg.ffprobe");
        }
        const auto snap = box.tool("ffmpeg.ffprobe");
        const korvane::ConfigFile again_file = box.file();
        Config again = again_file.defaults();
        // The failed load above has already written a file. Without removing it, this load would
        // read that file and would not go through the creation of a new one again.
        fs::remove(box.config_file());
        ASSERT_NO_THROW(again_file.load(again));
        EXPECT_EQ(again.ffprobe, snap);
    }
}

// ---- files that cannot be used -----------------------------------------------------

// 294 bytes that chained aliases expand to a billion texts.
std::string billion_laughs() {
    std::string text = "version: 5.8.2\na: &a [\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\"]\n";
    // Key a holds nine texts, and the eight keys b to i list the key before them nine times, so i
    // stands for 9 to the power of 9, or 387,420,489 texts. The cast matters because c - 1 is an
    // int: without it fmt would print 97 in place of the letter a.
    for (char c = 'b'; c <= 'i'; ++c)
        text += fmt::format("{0}: &{0} [*{1},*{1},*{1},*{1},*{1},*{1},*{1},*{1},*{1}]\n", c, static_cast<char>(c - 1));
    return text;
}

TEST(ConfigLoad, UnusableFilesFailAndStayByteIdentical) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string content;
        std::string message;  // after the path; "corrupt" for the corrupt-file text
    };
    // The entries with a raw NUL carry the s suffix, which keeps the full length; a plain literal
    // would end at the NUL and the bad byte would not reach the file. Columns in the messages
    // count from 1: in "theme: da" the d is column 8 and the a column 9, so the NUL after them is
    // at column 10.
    const std::vector<Case> cases = {
        {"no version", "theme: dark\nlanguage: fra\nselected_profile: Mine\n", "corrupt"},
        {"a list at the top", "- version\n- theme\n- dark\n", "corrupt"},
        {"a text at the top", "just some words here\n", "corrupt"},
        {"only a comment", "# nothing but a comment\n", "corrupt"},
        {"unparsable", "version: 5.8.2\ntheme: [dark\nlanguage: fra\n", ": Invalid YAML: "},
        {"no version number", "version: banana\ntheme: dark\n", ": Invalid version: 'banana'"},
        {"a version number past 64 bits", "version: 1-99999999999999999999\n",
         ": Invalid version: '1-99999999999999999999'"},
        {"a value of the wrong kind", "version: 5.8.2\nlogging_level: loud\n",
         ": Invalid Config field \"logging_level\""},
        {"an unknown priority", "version: 5.8.2\npriority: Urgent\n", ": Invalid Config field \"priority\""},
        {"a bad stored profile", "version: 5.8.2\nprofiles:\n  Mine:\n    profile_version: 2\n    rotate: sideways\n",
         ": Invalid Profile field \"rotate\""},
        {"aliases without bound", billion_laughs(), ": Refusing YAML whose aliases expand it past "},
        {"a number too large to read", "version: 5.8.2\ncrop_detect_points: 1e400\n",
         ": A number too large to read: 1e400"},
        // Bytes that are not UTF-8 where a text is expected, or in a refused value.
        {"a version list with such bytes", "version: [5.8.2, \"sch\xF6n\"]\n", ": Invalid version: '[\"5.8.2\",\"sch"},
        {"a version map with such a key", "version: {sch\xF6n: 1}\n", ": Invalid version: '{\"sch"},
        {"a value of the wrong kind with them", "version: 5.8.2\nlogging_level: l\xF6ud\n",
         ": Invalid Config field \"logging_level\": expected a whole number, got text \"l\xF6ud\""},
        {"a bad profile named with them", "version: 5.8.2\nprofiles:\n  M\xF6ne:\n    profile_version: 2\n    rotate: x\n",
         ": Invalid Profile field \"rotate\""},
        // A YAML reader takes a raw NUL and the letter after it as an escape
        // ("\0z" fails as one, "\0n" reads as a line end): no such file is read.
        {"a raw NUL before a letter no escape has", "version: 5.8.2\ntheme: da\0zrk\n"s,
         ": The text holds a control character (byte 0x00) at line 2, column 10, which YAML does not allow"},
        {"a raw NUL that reads as a line end", "version: 5.8.2\noutput_name_format: a\0nb\n"s,
         ": The text holds a control character (byte 0x00) at line 2, column 22"},
        {"a quoted raw NUL", "version: 5.8.2\ntheme: \"da\0rk\"\n"s, ": The text holds a control character"},
        {"an escape character", "version: 5.8.2\ntheme: dark\x1b[0m\n", ": The text holds a control character (byte 0x1B)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConfigSandbox box;
        kvtest::write_file(box.config_file(), c.content);
        const korvane::ConfigFile file = box.file();
        Config config = file.defaults();
        // The load has to throw. The error text is then compared in full for a corrupt file, and
        // by its beginning for the others, where the YAML reader or the field check may add its
        // own words.
        try {
            file.load(config);
            ADD_FAILURE() << "loaded";
        } catch (const ConfigError& e) {
            const std::string path = box.config_file().string();
            // The corrupt-file text ends with the path, while the other messages begin with it.
            // Calling rfind with position 0 can match at the start alone, so a result of 0 means
            // "starts with" and npos means the message differs.
            if (c.message == "corrupt")
                EXPECT_EQ(e.what(), "Corrupt config file. Please fix or remove " + path);
            else
                EXPECT_EQ(std::string(e.what()).rfind(path + c.message, 0), 0u) << e.what();
        }
        // The user is told to fix or remove the file, so a refused one must still hold exactly
        // what was typed.
        EXPECT_EQ(kvtest::read_file(box.config_file()), c.content);
        // Nothing of a refused file reaches the record.
        EXPECT_EQ(config.theme, "rezu");
    }
}

// A file larger than any configuration (damaged, or grown by a runaway
// script) is refused before a byte of it is read, and left as it is; a save
// that would write one, which the next start would refuse, is not made.
TEST(ConfigLoad, AFileLargerThanAnyConfigurationIsRefusedAndNeverWritten) {
    ConfigSandbox box;
    box.write_config("theme: dark\n");
    // One byte over the limit is the smallest size that must be refused. It still rounds to 32.0
    // MiB, which is why the message below names nearly the same figure for what the file holds and
    // for the most that is read.
    fs::resize_file(box.config_file(), korvane::most_config_file_bytes + 1);  // sparse: costs no disk
    const korvane::ConfigFile file = box.file();
    Config config = file.defaults();
    try {
        file.load(config);
        ADD_FAILURE() << "loaded";
    } catch (const ConfigError& e) {
        EXPECT_EQ(std::string(e.what()).rfind(box.config_file().string() + ": The file holds 32.0 MiB, far more than any "
                                              "such file Korvane writes (it reads at most 32 MiB)", 0),
                  0u)
            << e.what();
    }
    EXPECT_EQ(fs::file_size(box.config_file()), korvane::most_config_file_bytes + 1);
    EXPECT_EQ(config.theme, "rezu");

    // The oversized file is replaced by a small valid one, whose bytes then serve to show that the
    // refused save did not touch it.
    box.write_config("theme: dark\n");
    const std::string held = kvtest::read_file(box.config_file());
    Config many = file.defaults();
    // A default profile is some 1.6 kB of text.
    // Every name is new: appended as they are, without the search of all names before that emplace makes.
    auto& entries = static_cast<korvane::ProfileMap::Container&>(many.profiles);
    // At some 1.6 kB a profile, 40,000 of them make about 64 MB of text, close to twice the 32 MiB
    // limit, so the test does not hinge on the exact size of a profile. If profiles get much
    // shorter, this count has to grow.
    for (int i = 0; i < 40'000; ++i) entries.emplace_back(fmt::format("profile {}", i), korvane::Profile{});
    try {
        file.save(many);
        ADD_FAILURE() << "saved";
    } catch (const ConfigError& e) {
        EXPECT_NE(std::string(e.what()).find("The configuration would hold more than 32 MiB, more than is read back, "
                                             "so it is not saved"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(kvtest::read_file(box.config_file()) == held);  // not printed: it may be megabytes
}

// Bytes that are not UTF-8 (a hand edit in another encoding) are read as the
// file holds them, as the queue file reads them, and saved back unchanged.
TEST(ConfigLoad, BytesThatAreNotUtf8ReadAsTheFileHoldsThem) {
    struct Case {
        const char* what;
        std::string content;
        // Runs twice for a case: on the record after the first load, and on a second record after
        // a save and a reload. It must therefore not depend on anything but the record it is
        // given.
        std::function<void(const Config&)> check;
    };
    // Some literals are split, as in "\xDF" "e", because a hex escape takes as many hex digits as
    // follow it. Joined, \xDFe would be read as one value too large for a char. A letter such as n
    // after \xF6 ends the escape by itself.
    const std::vector<Case> cases = {
        {"in a text value", "version: 5.8.2\ntheme: dunkel\xF6\n",
         [](const Config& c) { EXPECT_EQ(c.theme, "dunkel\xF6"); }},
        {"in a quoted value", "version: 5.8.2\noutput_name_format: \"{source}-gr\xF6\xDF" "e\"\n",
         [](const Config& c) { EXPECT_EQ(c.output_name_format, "{source}-gr\xF6\xDF" "e"); }},
        {"in a key that names no field", "version: 5.8.2\nth\xF6me: dark\n",
         [](const Config& c) { EXPECT_EQ(c.theme, "rezu"); }},
        {"in a path", "version: 5.8.2\noutput_directory: /videos/caf\xE9\n",
         [](const Config& c) { EXPECT_EQ(c.output_directory, korvane::PathOrFalse(fs::path("/videos/caf\xE9"))); }},
        {"in a list", "version: 5.8.2\nsane_audio_selection: [aac, \"\xF6\"]\n",
         [](const Config& c) { EXPECT_EQ(c.sane_audio_selection, (Strings{"aac", "\xF6"})); }},
        {"in a profile's name and field", "version: 5.8.2\nprofiles:\n  M\xF6ne:\n    profile_version: 2\n"
                                          "    advanced_options:\n      tone_map: T\xF6\n",
         [](const Config& c) {
             // A fatal failure in here leaves just this lambda, but that is enough to skip the
             // at() below, which would throw for a missing name and hide the real finding.
             ASSERT_NE(c.profiles.find("M\xF6ne"), c.profiles.end());
             EXPECT_EQ(c.profiles.at("M\xF6ne").advanced_options.tone_map, "T\xF6");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConfigSandbox box;
        kvtest::write_file(box.config_file(), c.content);
        const korvane::ConfigFile file = box.file();
        Config config = file.defaults();
        ASSERT_NO_THROW(file.load(config));
        c.check(config);
        // Saved and read again: the same bytes.
        file.save(config);
        Config again = file.defaults();
        ASSERT_NO_THROW(file.load(again));
        c.check(again);
    }
}

// ---- versions ----------------------------------------------------------------------

TEST(ConfigLoad, NewerFileVersionLoadsWithAWarning) {
    struct Case {
        std::string stored;
        bool warns;
    };
    // "5.10.0" is newer as a version number although it sorts lower as text.
    const std::vector<Case> cases = {{"\"5.10.0\"", true}, {"99.0", true},   {"5.8.3", true},
                                     {"5.8.2", false},     {"5.7.9", false}, {"\"5.8\"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ConfigSandbox box;
        kvtest::write_file(box.config_file(), "version: " + c.stored + "\ntheme: dark\n");
        kvtest::LogCapture logs;
        const korvane::ConfigFile file = box.file();
        Config config = file.defaults();
        ASSERT_NO_THROW(file.load(config));
        EXPECT_EQ(config.theme, "dark");
        EXPECT_EQ(config.version, "5.8.2");  // never taken from the file
        // The quotes belong to the YAML text and not to the version, so "5.10.0" is expected
        // without them in the warning. The unquoted 99.0 is a number to YAML, and the message has
        // to show it with its .0 all the same.
        std::string shown = c.stored;
        shown.erase(std::remove(shown.begin(), shown.end(), '"'), shown.end());
        const std::string warning =
            "WARNING:This Korvane version (5.8.2) is older than the one that generated the "
            "config file (" +
            shown + "), there may be non-recoverable errors while loading it.";
        EXPECT_EQ(logs.has(warning), c.warns);
        EXPECT_TRUE(logs.has("DEBUG:Using config file " + box.config_file().string()));
    }
}

// ---- what load takes from the file ------------------------------------------------

TEST(ConfigLoad, StoredValuesReplaceDefaultsAndUnknownKeysAreIgnored) {
    ConfigSandbox box;
    // This has to be a real file. A stored ffmpeg that no longer exists is looked up again, as
    // ToolsTheFileLeavesEmptyAreLookedUp shows, and then the stored value could not be seen to win
    // over KV_FFMPEG.
    const fs::path stored_ffmpeg = box.tool("my-ffmpeg", box.root());
    const fs::path stored_work = box.root() / "stored-work";
    // The text has no version line, and load() refuses a file without one, so write_config has to
    // supply it. Tests that need a file without a version, or with a special one, use
    // kvtest::write_file instead.
    box.write_config(
        "config_path: /elsewhere/korvane.yaml\n"
        "ffmpeg: " +
        stored_ffmpeg.string() +
        "\n"
        "hdr10plus_parser: /gone/hdr10plus_tool\n"
        "output_directory: /videos/out\n"
        "source_directory: ''\n"
        "work_path: " +
        stored_work.string() +
        "\n"
        "ui_scale: 1.5\n"
        "custom_after_run_scripts:\n  beep: echo done\n"
        "nonsense_key: 12\n"
        "output_name_format: '{source}-{rand_8}.{ext}'\n");
    auto env = box.env();
    // The tool variables and KV_WORKDIR are only defaults: stored values win.
    env.environment["KV_FFMPEG"] = (box.bin() / "ffmpeg").string();
    env.environment["KV_HDR10PLUS"] = "/env/hdr10plus_tool";
    env.environment["KV_WORKDIR"] = (box.root() / "env-work").string();
    const korvane::ConfigFile c_file(box.hooks(env));
    Config c = c_file.defaults();
    ASSERT_NO_THROW(c_file.load(c));

    // The file names another config_path, which is ignored: the record keeps the place the file
    // was really read from. Otherwise a copied file would send later saves to the old location.
    EXPECT_EQ(c.config_path, box.config_file());
    EXPECT_EQ(c.ffmpeg, stored_ffmpeg);
    EXPECT_EQ(c.hdr10plus_parser, fs::path("/gone/hdr10plus_tool"));  // kept although it is gone
    EXPECT_EQ(c.output_directory, korvane::PathOrFalse(fs::path("/videos/out")));
    // An empty text in the file means "no folder" and is read as false, not as an empty path.
    EXPECT_EQ(c.source_directory, korvane::PathOrFalse(false));
    EXPECT_EQ(c.work_path, stored_work);
    // The file holds 1.5 without quotes, which YAML types as a number, while the field is a text.
    // The number is turned into text and not refused as a wrong kind.
    EXPECT_EQ(c.ui_scale, "1.5");
    EXPECT_EQ(c.custom_after_run_scripts.at("beep"), "echo done");
    EXPECT_EQ(c.output_name_format, "{source}-{rand_8}");
}

// Long maps in the file (after-run commands, saved profiles, keys the record
// does not know) keep their order (`make bench` measures that they load in
// linear time: long_inputs_bench).
TEST(ConfigLoad, LongMapsLoadInTheirOrder) {
    // Entry i of n: all different, and out of their sorted order.
    const auto name = [](const char* prefix, int i, int n) {
        // 7919 shares no factor with 20,000 or 100,000, so the remainders for i from 0 to n - 1
        // are all different. With n = 20,000 the entries start 0, 7919, 15838, 3757, which is
        // neither ascending nor sorted as text. A count that is a multiple of 7919 would give
        // duplicates. The product is made as a long long so that larger counts do not overflow an
        // int.
        return fmt::format("{}{}", prefix, static_cast<long long>(i) * 7919 % n);
    };
    struct Case {
        const char* what;
        const char* prefix;
        int large;
        std::function<std::string(const char*, int)> lines;  // the map of n entries, as lines of the file
        std::function<std::vector<std::string>(const Config&)> names;  // what the record holds, in order
    };
    const std::vector<Case> cases = {
        {"after-run commands", "s", 100'000,
         [&](const char* prefix, int n) {
             std::string out = "custom_after_run_scripts:\n";
             for (int i = 0; i < n; ++i) out += fmt::format("  {}: echo done, number {}\n", name(prefix, i, n), i);
             return out;
         },
         [](const Config& c) {
             std::vector<std::string> out;
             for (const auto& [script, command] : c.custom_after_run_scripts) out.push_back(script);
             return out;
         }},
        {"saved profiles", "p", 20'000,
         [&](const char* prefix, int n) {
             std::string out = "profiles:\n";
             for (int i = 0; i < n; ++i) out += fmt::format("  {}:\n    profile_version: 2\n", name(prefix, i, n));
             return out;
         },
         [](const Config& c) {
             std::vector<std::string> out;
             // The built-in profiles stay in the record beside those from the file. Left in the
             // list, they would upset both the count and the positions compared below.
             for (const auto& [profile, p] : c.profiles)
                 if (!korvane::is_builtin_profile(profile)) out.push_back(profile);
             return out;
         }},
        {"unknown keys", "u", 100'000,
         [&](const char* prefix, int n) {
             std::string out = "unknown_settings:\n";
             for (int i = 0; i < n; ++i) out += fmt::format("  {}: a value of some length, number {}\n", name(prefix, i, n), i);
             // The same names are written once more at the top level, so unknown keys are covered
             // both inside an unknown map and next to the known fields. The top-level names do not
             // clash with the nested ones, as those belong to another map.
             for (int i = 0; i < n; ++i) out += fmt::format("{}: {}\n", name(prefix, i, n), i);
             return out;
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConfigSandbox box;
        const korvane::ConfigFile file = box.file();
        const Config fresh = file.defaults();
        box.write_config(c.lines(c.prefix, c.large));
        Config config = fresh;
        file.load(config);
        // Unknown keys are not kept in the record, so that case has a null function and nothing to
        // compare. For it the test shows that load() gets through the file without an error.
        if (c.names) {
            const std::vector<std::string> names = c.names(config);
            // The size has to match before the loop, which indexes names up to c.large and would
            // otherwise read past its end.
            ASSERT_EQ(names.size(), static_cast<std::size_t>(c.large));
            // Misplaced names are counted and checked once. One entry dropped at the front would
            // shift the rest, and a check inside the loop would then print up to 100,000 failures.
            int out_of_place = 0;
            for (int i = 0; i < c.large; ++i) out_of_place += names[i] != name(c.prefix, i, c.large);
            EXPECT_EQ(out_of_place, 0);
        }
    }
}

// The tools are left empty in different ways: a path that leads nowhere for ffmpeg, an empty text
// for ffprobe, null for two others, and no key at all for vceencc. They are looked up again alike,
// and the result goes into the record while the file keeps its old text.
TEST(ConfigLoad, ToolsTheFileLeavesEmptyAreLookedUp) {
    ConfigSandbox box;
    box.write_config(
        "ffmpeg: /gone/ffmpeg\n"
        "ffprobe: ''\n"
        "hdr10plus_parser: null\n"
        "nvencc: null\n");
    auto env = box.env();
    env.environment["KV_HDR10PLUS"] = "/env/hdr10plus_tool";
    box.tool("VCEEncC");
    box.tool("NVEncC64", box.cwd());  // found only in portable mode
    {
        const korvane::ConfigFile c_file(box.hooks(env));
        Config c = c_file.defaults();
        ASSERT_NO_THROW(c_file.load(c));
        EXPECT_EQ(c.ffmpeg, box.bin() / "ffmpeg");
        EXPECT_EQ(c.ffprobe, box.bin() / "ffprobe");
        EXPECT_EQ(c.hdr10plus_parser, fs::path("/env/hdr10plus_tool"));
        EXPECT_EQ(c.vceencc, box.bin() / "VCEEncC");
        EXPECT_EQ(c.nvencc, std::nullopt);
    }
    {
        // KV_CONFIG outranks a file in the current folder even in portable mode, as ConfigPath
        // checks, so it has to be removed before the copy made below can be the one that is read.
        env.environment.erase("KV_CONFIG");
        env.environment.erase("KV_WORKDIR");
        fs::copy_file(box.config_file(), box.cwd() / "korvane.yaml");
        const korvane::ConfigFile c_file(box.hooks(env));
        Config c = c_file.defaults();
        ASSERT_NO_THROW(c_file.load(c, /*portable=*/true));
        EXPECT_EQ(c.config_path, box.cwd() / "korvane.yaml");
        EXPECT_TRUE(c.portable_mode);
        EXPECT_EQ(c.nvencc, box.cwd() / "NVEncC64");
    }

    // ffprobe falls back to "ffmpeg.ffprobe"; when both fail the error names ffprobe.
    fs::remove(box.bin() / "ffprobe");
    {
        const korvane::ConfigFile c_file(box.hooks(box.env()));
        Config c = c_file.defaults();
        try {
            c_file.load(c);
            ADD_FAILURE() << "loaded without ffprobe";
        } catch (const MissingFF& e) {
            // With an existing file the error names ffprobe. When a new file is being made, the
            // same lack is reported as "ffmpeg.ffprobe", as
            // NewFileWithoutFFmpegIsWrittenThenMissingFF expects.
            EXPECT_STREQ(e.what(), "ffprobe");
        }
    }
    const auto snap = box.tool("ffmpeg.ffprobe");
    {
        const korvane::ConfigFile c_file(box.hooks(box.env()));
        Config c = c_file.defaults();
        ASSERT_NO_THROW(c_file.load(c));
        EXPECT_EQ(c.ffprobe, snap);
    }
    // The ffmpeg.ffprobe tool is still in place, so ffprobe can be found and the error that
    // follows comes from ffmpeg alone.
    fs::remove(box.bin() / "ffmpeg");
    {
        const korvane::ConfigFile c_file(box.hooks(box.env()));
        Config c = c_file.defaults();
        try {
            c_file.load(c);
            ADD_FAILURE() << "loaded without FFmpeg";
        } catch (const MissingFF& e) {
            EXPECT_STREQ(e.what(), "ffmpeg");
        }
    }
    // Loading never writes an existing file.
    EXPECT_EQ(box.saved()["ffmpeg"], "/gone/ffmpeg");
}

TEST(ConfigLoad, OutputNameFormatLosesItsExtension) {
    // The dot in front of {ext} goes with it: "{source}.{ext}.{ext}" becomes "{source}", where
    // removing the bare {ext} would leave two dots. An {ext} without a dot is removed by itself,
    // so "{ext}{source}-{ext}-x" keeps both dashes. A literal ending such as .mkv is not a
    // placeholder and stays.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{source}-korvane-{rand_4}.{ext}", "{source}-korvane-{rand_4}"},
        {"{ext}{source}-{ext}-x", "{source}--x"},
        {"{source}.{ext}.{ext}", "{source}"},
        {"{source}.mkv", "{source}.mkv"},
    };
    for (const auto& [stored, loaded] : cases) {
        SCOPED_TRACE(stored);
        ConfigSandbox box;
        box.write_config("output_name_format: '" + stored + "'\n");
        const korvane::ConfigFile c_file = box.file();
        Config c = c_file.defaults();
        ASSERT_NO_THROW(c_file.load(c));
        EXPECT_EQ(c.output_name_format, loaded);
    }
}

TEST(ConfigLoad, PortableModeWorkFolder) {
    {
        ConfigSandbox box;
        auto env = box.env();
        env.environment.erase("KV_WORKDIR");
        const korvane::ConfigFile c_file(box.hooks(env));
        Config c = c_file.defaults();
        // defaults() had set the per-user data folder as the work folder, and the portable load
        // replaces it with one in the current folder. There is no configuration file yet, so this
        // load also writes one, and the replaced value has to be in place before that happens.
        ASSERT_NO_THROW(c_file.load(c, true));
        EXPECT_EQ(c.work_path, box.cwd() / "korvane_workspace");
        EXPECT_TRUE(fs::is_directory(c.work_path));
        EXPECT_EQ(box.saved()["work_path"], (box.cwd() / "korvane_workspace").string());
        EXPECT_EQ(box.saved()["portable_mode"], true);
    }
    {
        ConfigSandbox box;
        auto env = box.env();
        // KV_WORKDIR still outranks the workspace folder in portable mode. The folder it names is
        // made by load() as well.
        env.environment["KV_WORKDIR"] = (box.root() / "portable-work").string();
        const korvane::ConfigFile c_file(box.hooks(env));
        Config c = c_file.defaults();
        ASSERT_NO_THROW(c_file.load(c, true));
        EXPECT_EQ(c.work_path, box.root() / "portable-work");
        EXPECT_TRUE(fs::is_directory(c.work_path));
    }
}

// ---- hardware encoders ---------------------------------------------------------------

TEST(ConfigLoad, HardwareEncodersAreQueriedWithTheirFixtures) {
    ConfigSandbox box;
    // The stored VCEEncC lists hold a device 7 and an encoder X that the fixture does not report.
    // If the query result were merged into them and did not replace them, both would still be
    // there at the end.
    box.write_config(
        "vceencc_devices:\n  '7':\n    name: Old card\n    encoders: [X]\n"
        "vceencc_encoders: [X]\n");
    kvtest::ScopedEnv mode("KV_FIXTURE_MODE", "several");
    kvtest::LogCapture logs;
    const korvane::ConfigFile c_file = box.file(/*hw_fixtures=*/true);
    Config c = c_file.defaults();
    ASSERT_NO_THROW(c_file.load(c));

    EXPECT_TRUE(logs.has("INFO:Checking for available NVEncC encoders"));
    EXPECT_TRUE(logs.has("INFO:Checking for available VCEEncC encoders"));
    EXPECT_TRUE(logs.has("INFO:Checking for available QSVEncC encoders"));
    // The lists are compared as text, so the order of devices and keys counts too, and a mismatch
    // prints both sides whole.
    EXPECT_EQ(c.nvencc_devices.json().dump(),
              ordered_json({{"0", {{"name", "Fixture GPU 0"}, {"encoders", {"H.264/AVC", "H.265/HEVC"}}}},
                            {"1", {{"name", "Fixture GPU 1"}, {"encoders", {"H.264/AVC", "H.265/HEVC", "AV1"}}}},
                            {"2", {{"name", "Fixture GPU 2"}, {"encoders", {"H.264/AVC"}}}}})
                  .dump());
    // The encoders of the devices are joined in the order they are first seen, without repeats:
    // device 0 gives H.264/AVC and H.265/HEVC, device 1 adds AV1, and device 2 adds nothing new.
    EXPECT_EQ(c.nvencc_encoders, (Strings{"H.264/AVC", "H.265/HEVC", "AV1"}));
    // A successful query replaces the stored lists.
    EXPECT_EQ(c.vceencc_devices.size(), 3u);
    EXPECT_FALSE(c.vceencc_devices.contains("7"));
    // The names are kept as the tool spells them, so the same codec is "HEVC" here and
    // "H.265/HEVC" for NVEncC. Code that compares encoders across tools cannot rely on equal
    // names.
    EXPECT_EQ(c.vceencc_encoders, (Strings{"H.264/AVC", "HEVC", "AV1"}));
    EXPECT_EQ(c.qsvencc_devices.json()["0"]["name"], "Fixture GPU 0");
    EXPECT_EQ(c.qsvencc_encoders, (Strings{"H.264/AVC", "HEVC", "AV1", "MPEG2"}));
}

TEST(ConfigLoad, HungOrMissingHardwareEncodersKeepTheirLists) {
    ConfigSandbox box;
    const std::string stored =
        "nvencc_devices:\n  '5':\n    name: Old card\n    encoders: [X]\n"
        "nvencc_encoders: [X]\n"
        "qsvencc_devices:\n  '0':\n    name: Old QSV\n    encoders: [Y]\n"
        "qsvencc_encoders: [Y]\n";
    box.write_config(stored);
    {  // Each run is killed at the time limit and counts as a failed query.
        kvtest::ScopedEnv mode("KV_FIXTURE_MODE", "hang");
        kvtest::LogCapture logs;
        auto hooks = box.hooks(true);
        // The short limit keeps the test quick: even run one after another, a few tools at 300 ms
        // stay far below the 5 seconds allowed further down. Without a limit that is enforced, the
        // hanging fixture would hold load() up.
        hooks.hw_query_timeout = std::chrono::milliseconds(300);
        const korvane::ConfigFile c_file(hooks);
        Config c = c_file.defaults();
        const auto start = std::chrono::steady_clock::now();
        ASSERT_NO_THROW(c_file.load(c));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_TRUE(logs.has_prefix("ERROR:Errored while checking for available NVEncC formats"));
        EXPECT_TRUE(logs.has_prefix("ERROR:Errored while checking for available QSVEncC formats"));
        EXPECT_EQ(c.nvencc_devices.json()["5"]["name"], "Old card");
        EXPECT_EQ(c.nvencc_encoders, Strings{"X"});
        EXPECT_EQ(c.qsvencc_encoders, Strings{"Y"});
    }
    {  // A tool that is not configured loses its codecs and keeps its devices.
        // The first load did not write to the existing file, so this block starts from the same
        // stored lists. Without the fixtures no encoder is found, which is a different outcome
        // from a query that fails: there the codecs stayed, here they go.
        const korvane::ConfigFile c_file = box.file(false);
        Config c = c_file.defaults();
        ASSERT_NO_THROW(c_file.load(c));
        EXPECT_EQ(c.nvencc, std::nullopt);
        EXPECT_TRUE(c.nvencc_encoders.empty());
        EXPECT_EQ(c.nvencc_devices.json()["5"]["name"], "Old card");
        EXPECT_TRUE(c.qsvencc_encoders.empty());
    }
}

// ---- save ------------------------------------------------------------------------------

TEST(ConfigSave, WritesEveryFieldButThePathInOrderWithAbsolutePaths) {
    ConfigSandbox box;
    auto env = box.env();
    env.environment["KV_HDR10PLUS"] = "tools/hdr10plus_tool";  // a relative name
    const korvane::ConfigFile c_file(box.hooks(env));
    Config c = c_file.defaults();
    c.output_directory = fs::path("relative/out");
    c.ui_scale = "1.5";
    c.custom_after_run_scripts["beep"] = "echo 1";
    c_file.save(c);

    const ordered_json saved = box.saved();
    Strings keys;
    for (auto it = saved.begin(); it != saved.end(); ++it) keys.push_back(it.key());
    Strings expected;
    // The expected keys come from the record's own field list, in its order, so a new field that
    // save() forgets or misplaces is noticed without a change here.
    for (auto name : korvane::records::field_names<Config>())
        if (name != "config_path") expected.emplace_back(name);
    EXPECT_EQ(keys, expected);
    // The list above follows the record by itself, so it would not notice a field that is added or
    // lost by mistake. This number is fixed and has to be changed by hand with the record.
    EXPECT_EQ(keys.size(), 39u);
    // A relative path is resolved against the current folder at the time of the save. Stored as it
    // was, it would point somewhere else when the program is next started from another folder.
    EXPECT_EQ(saved["hdr10plus_parser"], (fs::current_path() / "tools/hdr10plus_tool").string());
    EXPECT_EQ(saved["output_directory"], (fs::current_path() / "relative/out").string());
    EXPECT_EQ(saved["source_directory"], false);
    EXPECT_EQ(saved["ui_scale"], "1.5");  // stays a text
    EXPECT_EQ(saved["priority"], "Normal");

    // What was saved loads back unchanged.
    const korvane::ConfigFile back_file = box.file();
    Config back = back_file.defaults();
    ASSERT_NO_THROW(back_file.load(back));
    EXPECT_EQ(back.custom_after_run_scripts.at("beep"), "echo 1");
    EXPECT_EQ(back.ui_scale, "1.5");
    EXPECT_EQ(back.output_directory, korvane::PathOrFalse(fs::current_path() / "relative/out"));

    // The text, written a profile at a time, is the one the writer makes for the whole map.
    EXPECT_EQ(saved["profiles"], ordered_json::object());
    // Reading the file and writing what was read must give the same bytes. This keeps the text
    // that save() puts together piece by piece equal to dump_yaml in quoting, indentation and,
    // here, the form of an empty map.
    EXPECT_EQ(kvtest::read_file(box.config_file()), korvane::dump_yaml(saved));
    korvane::Profile held;
    // emplace() builds a fresh x265 block and returns it, so the profile has a nested map of its
    // own to be written and read back.
    held.x265.emplace().preset = "slow";
    // Both names need quoting in YAML. A colon followed by a space would end the key early, and "-
    // #2" would begin a list entry followed by a comment. Written bare, they would not come back
    // as the same names.
    c.profiles.emplace("key: with a colon", std::move(held));
    c.profiles.emplace("- #2", korvane::Profile{});
    c_file.save(c);
    const ordered_json two = box.saved();
    EXPECT_EQ(kvtest::read_file(box.config_file()), korvane::dump_yaml(two));
    EXPECT_EQ(two["profiles"].size(), 2u);
    EXPECT_EQ(two["profiles"]["key: with a colon"]["x265"]["preset"], "slow");
}

// A save that fails must leave the old file byte for byte as it was and no half-written file
// beside it. Two causes are tried, a write that breaks off and a folder that refuses writing, and
// then a save that succeeds.
TEST(ConfigSave, FailedWriteLeavesTheOldFile) {
    ConfigSandbox box;
    box.write_config("theme: dark\n");
    const std::string old = kvtest::read_file(box.config_file());
    const korvane::ConfigFile c_file = box.file();
    Config c = c_file.defaults();
    c.theme = "light";

    // A file-size limit makes the write fail half-way, whoever runs the test.
    struct rlimit saved_limit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved_limit), 0);
    // A write past the limit raises SIGXFSZ, whose default action ends the process. With the
    // signal ignored, the write fails with an error instead, and save() can turn that into an
    // OSError.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved_limit;
    // Just the soft limit is lowered. An ordinary user cannot raise a hard limit again, so
    // lowering that one would leave the rest of the test run unable to write more than 64 bytes to
    // a file. The limit of 64 bytes is far below the size of a configuration with its 39 fields.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(c_file.save(c), tarvik::OSError);
    // The limit holds for the whole process, including other tests and report files, so it is
    // lifted right after the save. It goes before the handler is put back, since a large write
    // with the default handler and the small limit would end the run.
    setrlimit(RLIMIT_FSIZE, &saved_limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(kvtest::read_file(box.config_file()), old);
    // The configuration file is the sole entry, so the failed save has cleaned up after itself.
    EXPECT_EQ(folder_entries(box.config_file().parent_path()), std::vector<fs::path>{"korvane.yaml"});

    // A folder that cannot be written to (root may write anyway).
    if (geteuid() != 0) {
        // Read and execute stay so that the folder can still be listed and entered. Without write
        // permission no file can be created, renamed or removed in it.
        fs::permissions(box.config_file().parent_path(), fs::perms::owner_read | fs::perms::owner_exec,
                        fs::perm_options::replace);
        EXPECT_THROW(c_file.save(c), tarvik::OSError);
        // The permissions are given back before the test goes on, because the last save needs to
        // write here and the sandbox could not delete the file otherwise.
        fs::permissions(box.config_file().parent_path(), fs::perms::owner_all, fs::perm_options::replace);
        EXPECT_EQ(kvtest::read_file(box.config_file()), old);
    }

    // The same record is saved again once nothing stands in the way, which shows that the failures
    // came from the limit and the permissions and left nothing behind that blocks a later save.
    c_file.save(c);
    EXPECT_EQ(box.saved()["theme"], "light");
}

// ---- path rule and pre_load --------------------------------------------------------------

TEST(ConfigPath, RuleOfPlaces) {
    ConfigSandbox box;
    const fs::path local = box.cwd() / "korvane.yaml";
    const fs::path user = korvane::user_data_dir() / "korvane.yaml";
    struct Case {
        const char* what;
        // Empty optional and empty text differ here: the first leaves KV_CONFIG out of the
        // environment, the second sets it to nothing. The rule is expected to treat both as unset.
        std::optional<std::string> kv_config;
        bool local_file;
        bool portable;
        fs::path expected;
    };
    const std::vector<Case> cases = {
        {"KV_CONFIG wins over a local file and portable mode", "/cfg/k.yaml", true, true, "/cfg/k.yaml"},
        {"an empty KV_CONFIG counts as unset", "", false, false, user},
        {"a file in the current folder", std::nullopt, true, false, local},
        {"portable mode without a file", std::nullopt, false, true, local},
        {"the per-user data folder", std::nullopt, false, false, user},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto env = box.env();
        env.environment.erase("KV_CONFIG");
        if (c.kv_config) env.environment["KV_CONFIG"] = *c.kv_config;
        // The cases share one sandbox, so a local file from an earlier case would decide a later
        // one. Removing a file that is not there is no error.
        fs::remove(local);
        if (c.local_file) kvtest::write_file(local, "version: 5.8.2\n");
        EXPECT_EQ(korvane::get_config(c.portable, env), c.expected);
    }
    auto env = box.env();
    env.environment.erase("KV_CONFIG");
    // The last case left no file in the current folder and portable mode is off, so this is the
    // per-user path. The folder name is spelled out because user is built from the same function
    // as the result and would follow a change of it.
    EXPECT_EQ(korvane::get_config(false, env).parent_path().filename(), "Korvane");
}

// pre_load() reads just the scale, before the full load, and passes it on through QT_SCALE_FACTOR.
// A scale of 0 turns scaling off, 1 leaves it on without setting the variable, and other numbers
// are set as the factor.
TEST(ConfigPreLoad, UiScale) {
    struct Case {
        std::optional<std::string> file;  // none: no file
        bool enable_scaling;
        std::string scale_factor;
    };
    // The text of the factor is made from the typed value, so 1.50 gives "1.5" and 0x2 gives "2".
    // A value that is no number (true or ~), a broken file and a missing one leave scaling on and
    // the variable unset, without an exception. None of these files has a version, which load()
    // would refuse but pre_load() does not ask for.
    const std::vector<Case> cases = {
        {"ui_scale: '1.5'\n", true, "1.5"},   {"ui_scale: 2\n", true, "2"},
        {"ui_scale: '1'\n", true, "<unset>"}, {"ui_scale: '0'\n", false, "<unset>"},
        {"theme: dark\n", true, "<unset>"},   {"ui_scale: [broken\n", true, "<unset>"},
        {std::nullopt, true, "<unset>"},
        // Typed as YAML types it: read from its line, or from the whole file
        // when its top level leaves the plain forms.
        {"ui_scale: 1.50  # larger\n", true, "1.5"},
        {"ui_scale: \"0\"\n", false, "<unset>"},
        {"ui_scale: 0x2\n", true, "2"},
        {"ui_scale: true\n", true, "<unset>"},
        {"ui_scale: ~\n", true, "<unset>"},
        {"sane_audio_selection: [aac]\nui_scale: 1.25\n", true, "1.25"},
        {"\xEF\xBB\xBFui_scale: 3\n", true, "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.value_or("no file"));
        ConfigSandbox box;
        // pre_load() changes the environment of the process. Without this reset the "1.5" of the
        // first case would still be set when a later one expects the variable to be absent.
        kvtest::ScopedEnv scale("QT_SCALE_FACTOR", std::nullopt);
        if (c.file) kvtest::write_file(box.config_file(), *c.file);
        const korvane::ConfigFile file = box.file();
        Config config = file.defaults();
        // defaults() has already filled in the path. It is cleared so that the check below shows
        // pre_load() setting it by itself.
        config.config_path.clear();
        const auto result = file.pre_load(config);
        EXPECT_EQ(config.config_path, box.config_file());
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result.at("enable_scaling"), c.enable_scaling);
        EXPECT_EQ(getenv_text("QT_SCALE_FACTOR"), c.scale_factor);
    }
}

// ---- the old JSON file ----------------------------------------------------------------------

TEST(ConfigUpgrade, OldJsonFileIsConverted) {
    struct Case {
        const char* what;
        ordered_json old;
        bool version_check_off;
    };
    const std::vector<Case> cases = {
        {"own version switch", {{"disable_version_check", true}, {"disable_update_check", false}}, true},
        {"update switch stands in", {{"disable_update_check", true}}, true},
        {"neither", ordered_json::object(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConfigSandbox box;
        const fs::path old_file = box.config_file().parent_path() / "korvane.json";
        ordered_json old = c.old;
        old["work_dir"] = "/old/work";
        old["ffmpeg"] = "/old/ffmpeg";
        old["ffprobe"] = "";
        old["use_sane_audio"] = true;
        old["sane_audio_selection"] = {"aac", "pcm_s16le", "flac", "mp2"};
        kvtest::write_file(old_file, old.dump());

        const korvane::ConfigFile file = box.file();
        Config config = file.defaults();
        // The conversion writes the YAML file and removes the JSON file, and the return value says
        // that it took place. The values are checked in the saved file, since that is what the
        // next start reads.
        ASSERT_TRUE(file.upgrade_check(config));
        EXPECT_FALSE(fs::exists(old_file));
        const ordered_json saved = box.saved();
        // The old file calls this setting work_dir, so the value has to move to the new name.
        EXPECT_EQ(saved["work_path"], "/old/work");
        // No file exists at this path, and it is still carried over. The conversion does not check
        // tools; a later load() does, and looks up the ones that are gone.
        EXPECT_EQ(saved["ffmpeg"], "/old/ffmpeg");
        EXPECT_EQ(saved["ffprobe"], (box.bin() / "ffprobe").string());  // empty: the default stays
        EXPECT_EQ(saved["use_sane_audio"], true);
        // The old file has no such key, so the default is written and the new file is complete.
        EXPECT_EQ(saved["disable_automatic_subtitle_burn_in"], false);
        EXPECT_EQ(saved["disable_version_check"], c.version_check_off);
        const auto& list = saved["sane_audio_selection"];
        // The old list is merged into the 16 defaults and does not replace them. Of its four
        // codecs, aac and flac are in the defaults already, so pcm_s16le and mp2 are appended in
        // their old order at positions 16 and 17, which makes 18.
        ASSERT_EQ(list.size(), 18u);
        EXPECT_EQ(list[16], "pcm_s16le");
        EXPECT_EQ(list[17], "mp2");

        // Once the YAML file exists nothing is converted again.
        kvtest::write_file(old_file, old.dump());
        const korvane::ConfigFile again_file = box.file();
        // A fresh record goes into the second check, and the JSON file, put back above, has to
        // survive it. Converting again would overwrite settings changed since the first
        // conversion.
        Config again = again_file.defaults();
        EXPECT_FALSE(again_file.upgrade_check(again));
        EXPECT_TRUE(fs::exists(old_file));
    }
    // With neither file present there is nothing to convert, and no YAML file is made either:
    // creating a new one is left to load().
    ConfigSandbox box;
    const korvane::ConfigFile none_file = box.file();
    Config none = none_file.defaults();
    EXPECT_FALSE(none_file.upgrade_check(none));
    EXPECT_FALSE(fs::exists(box.config_file()));
}

}  // namespace
