// The main road as a user walks it, through the two real processes: korvane
// starts korvane-gui offscreen, whose test drive loads a clip, picks the
// encoder and presses Convert; the real worker runs the real FFmpeg. The
// window's questions at its start about the tools' own build are answered
// from the shared cache, except on the roads run with the real tools alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <chrono>
#include <sstream>
#include <thread>

#include <signal.h>

#include "korvane/app/entry.h"
#include "korvane/base/version.h"
#include "korvane/models/video.h"
#include "korvane/platform/instance_lock.h"
#include "korvane/storage/kv_queue.h"
#include "support/answered_tools.h"
#include "support/media.h"
#include "support/processes.h"
#include "support/test_support.h"
#include "support/worker_harness.h"
#include "tarvik/subprocess.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Everything still running whose command line names `part`.
std::vector<pid_t> processes_naming(const std::string& part) {
    std::vector<pid_t> found;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string cmdline = kvtest::read_file(e.path() / "cmdline");
        for (auto& c : cmdline)
            if (c == '\0') c = ' ';
        const char state = kvtest::process_state(std::stoi(name));
        if (state != '?' && state != 'Z' && contains(cmdline, part)) found.push_back(std::stoi(name));
    }
    return found;
}

struct Drive {
    kvtest::IsolatedHome home;
    kvtest::TempDir dir{"kvroad"};
    fs::path report = dir / "report.txt";
    fs::path console = dir / "stderr";  // the core's standard error
    fs::path output = dir / "out";
    // The gates of the held FFmpeg (tests/fixtures/tools/held_ffmpeg), which
    // runs every conversion of this drive with the real one.
    fs::path gates = dir / "gates";

    Drive() {
        fs::create_directories(output);
        fs::create_directories(gates);
    }
    void config(const std::string& extra = {}) const {
        kvtest::write_file(home.config_file(),
                           "version: \"" + std::string(korvane::version) + "\"\ndisable_version_check: true\n" + extra);
    }
    // Starts korvane with the drive's plan; `clips` as the drive reads them.
    tarvik::subprocess::Child start(const std::string& clips, const std::string& encoder,
                                    std::map<std::string, std::optional<std::string>> more = {}) {
        tarvik::subprocess::SpawnOptions o;
        o.argv = {(kvtest::binary_dir() / "korvane").string()};
        o.in = tarvik::subprocess::Redirect::devnull();
        o.out = tarvik::subprocess::Redirect::file(console.string() + "-out");
        o.err = tarvik::subprocess::Redirect::file(console);
        o.cwd = dir.path();
        o.env_set = {{"KV_TEST_DRIVE", report.string()},
                     {"KV_TEST_DRIVE_CLIP", clips},
                     {"KV_TEST_DRIVE_ENCODER", encoder},
                     {"KV_TEST_DRIVE_OUTPUT", output.string()},
                     {"QT_QPA_PLATFORM", "offscreen"}};
        if (!real_tools)
            for (const auto& [name, value] : kvtest::answered_tools_env()) o.env_set[name] = value;
        if (held) {
            o.env_set["KV_FFMPEG"] = kvtest::fixture_tool("held_ffmpeg").string();
            o.env_set["HELD_FFMPEG_REAL"] =
                real_tools ? kvtest::ffmpeg_tool().string() : kvtest::fixture_tool("answered_ffmpeg").string();
            o.env_set["HELD_FFMPEG_GATES"] = gates.string();
        }
        for (auto& [k, v] : more) o.env_set[k] = v;
        return tarvik::subprocess::Child::spawn(o);
    }
    // Runs korvane to its end with the drive's plan; its exit code.
    std::optional<int> run(const std::string& clips, const std::string& encoder,
                           std::map<std::string, std::optional<std::string>> more = {}) {
        auto child = start(clips, encoder, std::move(more));
        auto code = child.wait_for(240s);
        if (!code) child.kill_tree();
        return code;
    }
    fs::path queue_file() const { return home.data_home() / "Korvane/queue.yaml"; }
    fs::path journal() const { return home.data_home() / "Korvane/queue.journal"; }
    std::vector<std::string> events() const { return lines_of(kvtest::read_file(report)); }
    std::vector<std::string> starting(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& l : events())
            if (l.starts_with(prefix)) out.push_back(l.substr(prefix.size()));
        return out;
    }
    std::string err() const { return kvtest::read_file(console); }
    std::string told() const { return kvtest::read_file(report) + "\n--- stderr:\n" + err(); }
    fs::path output_file() const {
        const auto named = starting("output ");
        return named.empty() ? fs::path() : fs::path(named.front());
    }
    // With the held FFmpeg, a conversion of `clip` waits until released.
    void hold(const fs::path& clip) const { kvtest::write_file(gates / (clip.filename().string() + ".hold"), ""); }
    void release(const fs::path& clip) const { fs::remove(gates / (clip.filename().string() + ".hold")); }
    // With the held FFmpeg, a conversion of `clip` reads it at its own frame
    // rate, writing its output for as long as the clip plays; or at `rate`
    // seconds of the clip a second.
    void pace(const fs::path& clip, const std::string& rate = {}) const {
        kvtest::write_file(gates / (clip.filename().string() + ".paced"), rate);
    }
    // The conversions go through the held FFmpeg: for a test that needs an
    // encoder still running when it acts, whatever the machine's speed.
    bool held = false;
    // Every call goes to the real FFmpeg and FFprobe, the window's questions
    // at its start too; otherwise those are answered from the shared cache
    // (tests/fixtures/tools/answered_ffmpeg).
    bool real_tools = false;

    std::vector<fs::path> conversion_logs() const {
        std::vector<fs::path> out;
        const fs::path logs = home.data_home() / "Korvane/logs";
        if (fs::is_directory(logs))
            for (const auto& e : fs::directory_iterator(logs))
                if (e.path().filename().string().starts_with("vane_conversion_")) out.push_back(e.path());
        return out;
    }
};

// Polls until `done` holds or `limit` has passed.
template <class F>
bool wait_until(F done, std::chrono::milliseconds limit = 120s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The korvane-gui process that `core` started; 0 while there is none.
pid_t gui_of(pid_t core) {
    for (const pid_t pid : kvtest::children_of(core))
        if (kvtest::proc_text("/proc/" + std::to_string(pid) + "/comm") == "korvane-gui\n") return pid;
    return 0;
}

// A small clip of `seconds` made with FFmpeg, the test's own copy.
fs::path make_clip(const fs::path& file, int seconds) {
    const std::string made = "clip" + file.extension().string();
    const std::string source = "testsrc2=size=160x90:rate=30:duration=" + std::to_string(seconds);
    return kvtest::copy_of_clip({made, {}, {{"-f", "lavfi", "-i", source, "-c:v", "mpeg2video", "-q:v", "4", made}}},
                                file);
}

// A queue row as the drive saw it in the tab during the run.
struct ShownRow {
    std::string text;  // "<title>: <status>", as its labels read
    bool visible = false;
    int in_view = 0;  // the height of its part in view
    int height = 0;
};

// The drive's "queue <title>: <status> | visible 60 of 60 px" lines.
std::vector<ShownRow> shown_rows(const std::vector<std::string>& lines) {
    std::vector<ShownRow> out;
    for (const auto& line : lines) {
        ShownRow row;
        const auto bar = line.rfind(" | ");
        row.text = line.substr(0, bar);
        if (bar != std::string::npos) {
            std::istringstream rest(line.substr(bar + 3));
            std::string state, of;
            rest >> state >> row.in_view >> of >> row.height;
            row.visible = state == "visible";
        }
        out.push_back(row);
    }
    return out;
}

// Each row wholly in view (not a sliver of it), and the texts of all of them.
std::vector<std::string> texts_in_view(const std::vector<ShownRow>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) {
        EXPECT_TRUE(row.visible) << row.text;
        EXPECT_GT(row.height, 0) << row.text;
        EXPECT_EQ(row.in_view, row.height) << row.text;
        out.push_back(row.text);
    }
    return out;
}

std::string probe_codec(const fs::path& file) {
    const auto r = kvtest::run({kvtest::ffprobe_tool().string(), "-v", "error", "-select_streams", "v:0",
                                "-show_entries", "stream=codec_name", "-of", "default=nw=1:nk=1", file.string()});
    return r.out;
}

}  // namespace

// The road with the real tools alone, from the window's start to the file.
TEST(MainRoad, AnX264ConversionCompletesWithItsFileAndLog) {
    Drive d;
    d.real_tools = true;
    d.config();
    ASSERT_EQ(d.run(kvtest::h264_clip(), "AVC (x264)"), 0) << d.told();
    const auto commands = d.starting("command ");
    ASSERT_EQ(commands.size(), 1u) << d.told();
    EXPECT_TRUE(contains(commands[0], "libx264")) << commands[0];
    EXPECT_EQ(d.starting("reply "), std::vector<std::string>{"complete"}) << d.told();
    EXPECT_EQ(d.starting("dialog "), std::vector<std::string>{"information: All queue items have completed"});
    EXPECT_EQ(d.events().back(), "end");

    const fs::path out = d.output_file();
    ASSERT_TRUE(fs::is_regular_file(out)) << d.told();
    EXPECT_EQ(probe_codec(out), "h264\n");
    const auto logs = d.conversion_logs();
    ASSERT_EQ(logs.size(), 1u) << d.told();
    EXPECT_TRUE(contains(logs[0].filename().string(), out.stem().string()));
    EXPECT_TRUE(contains(kvtest::read_file(logs[0]), "libx264"));
}

// Linux names are bytes, and old archives and cameras make names that are not
// UTF-8: such a source, with its output proposed beside it, converts under
// the names it has, every byte of them reaching FFmpeg through both processes.
TEST(MainRoad, ASourceWhoseNameIsNotUtf8ConvertsBesideItself) {
    Drive d;
    d.real_tools = true;  // nothing between the worker and FFmpeg
    d.config();
    const fs::path folder = d.dir / "camera \x80";
    fs::create_directories(folder);
    const fs::path clip = folder / "clip \xff\xfe.mkv";
    fs::copy_file(kvtest::h264_clip(), clip);
    ASSERT_EQ(d.run(clip.string(), "AVC (x264)", {{"KV_TEST_DRIVE_OUTPUT", std::nullopt}}), 0) << d.told();
    const auto commands = d.starting("command ");
    ASSERT_EQ(commands.size(), 1u) << d.told();
    EXPECT_TRUE(contains(commands[0], clip.string())) << commands[0];
    EXPECT_EQ(d.starting("reply "), std::vector<std::string>{"complete"}) << d.told();

    const fs::path out = d.output_file();
    EXPECT_EQ(out.parent_path(), folder) << d.told();
    EXPECT_TRUE(out.filename().string().starts_with("clip \xff\xfe-korvane-")) << out;
    ASSERT_TRUE(fs::is_regular_file(out)) << d.told();
    EXPECT_EQ(probe_codec(out), "h264\n");
    // Nothing was written under a name with U+FFFD in place of the bytes.
    for (const auto& e : fs::recursive_directory_iterator(d.dir.path()))
        EXPECT_FALSE(contains(e.path().string(), "\xEF\xBF\xBD")) << e.path();
}

TEST(MainRoad, ATwoPassX265EncodeRunsBothCommandsInOrder) {
    Drive d;
    d.config("selected_profile: Two Pass\nprofiles:\n  Two Pass:\n    profile_version: 2\n"
             "    encoder: HEVC (x265)\n    x265:\n      bitrate: 300k\n");
    ASSERT_EQ(d.run(kvtest::h264_clip(), "HEVC (x265)"), 0) << d.told();
    const auto commands = d.starting("command ");
    ASSERT_EQ(commands.size(), 2u) << d.told();
    EXPECT_TRUE(contains(commands[0], "pass=1")) << commands[0];
    EXPECT_TRUE(contains(commands[1], "pass=2")) << commands[1];
    EXPECT_EQ(d.starting("reply "), (std::vector<std::string>{"complete", "complete"})) << d.told();
    EXPECT_EQ(d.starting("dialog "), std::vector<std::string>{"information: All queue items have completed"});
    EXPECT_EQ(probe_codec(d.output_file()), "hevc\n");
    // The worker ran them in order (each command may have a log of its own;
    // the lines begin with their time).
    std::vector<std::string> runs;
    for (const auto& file : d.conversion_logs())
        for (const auto& line : lines_of(kvtest::read_file(file)))
            if (contains(line, "Running command: ")) runs.push_back(line);
    std::sort(runs.begin(), runs.end());
    ASSERT_EQ(runs.size(), 2u) << d.told();
    EXPECT_TRUE(contains(runs[0], "pass=1")) << runs[0];
    EXPECT_TRUE(contains(runs[1], "pass=2")) << runs[1];
}

TEST(MainRoad, TheQueueTabShowsEveryRowDuringARun) {
    Drive d;
    d.config();
    d.held = true;
    fs::create_directories(d.dir / "clips");
    const fs::path a = make_clip(d.dir / "clips/a.mkv", 1);
    const std::string clips = a.string() + ":" + make_clip(d.dir / "clips/b.mkv", 1).string();
    // The first is still encoding when the tab is looked at: held until then.
    d.hold(a);
    auto child = d.start(clips, "AVC (x264)");
    EXPECT_TRUE(wait_until([&] { return d.starting("queue ").size() == 2; })) << d.told();
    d.release(a);
    const auto code = child.wait_for(240s);
    if (!code) child.kill_tree();
    ASSERT_EQ(code, 0) << d.told();
    const auto outputs = d.starting("output ");
    ASSERT_EQ(outputs.size(), 2u) << d.told();
    const auto rows = shown_rows(d.starting("queue "));
    EXPECT_EQ(texts_in_view(rows),
              (std::vector<std::string>{fs::path(outputs[0]).filename().string() + ": Encoding command 1 of 1",
                                        fs::path(outputs[1]).filename().string() + ": Ready to encode"}))
        << d.told();
    EXPECT_EQ(d.starting("reply "), (std::vector<std::string>{"complete", "complete"})) << d.told();
}

TEST(MainRoad, CancelEndsTheRunAndLeavesNoEncoderRunning) {
    Drive d;
    d.config();
    d.held = true;
    // Played for far longer than the test needs, so the cancel lands while
    // FFmpeg encodes and has begun its file.
    const fs::path clip = make_clip(d.dir / "long.mkv", 60);
    d.pace(clip);
    ASSERT_EQ(d.run(clip, "AVC (x264)", {{"KV_TEST_DRIVE_CANCEL", "1"}}), 0) << d.told();
    EXPECT_EQ(d.starting("reply "), std::vector<std::string>{"cancelled"}) << d.told();
    EXPECT_TRUE(processes_naming(d.output.string()).empty());
    // The partial file was offered for deletion and deleted.
    EXPECT_EQ(d.starting("dialog "),
              (std::vector<std::string>{"question: Are you sure you want to stop the current encode?",
                                        "question: Conversion cancelled, delete incomplete file\\n" +
                                            d.output_file().string() + "?"}))
        << d.told();
    EXPECT_FALSE(fs::exists(d.output_file())) << d.told();
}

TEST(MainRoad, AnOutputFolderThatCannotBeWrittenEndsInError) {
    Drive d;
    d.config();
    // A folder below a plain file cannot be made, whoever runs the test.
    kvtest::write_file(d.dir / "plain", "x");
    ASSERT_EQ(d.run(kvtest::h264_clip(), "AVC (x264)", {{"KV_TEST_DRIVE_OUTPUT", (d.dir / "plain/sub").string()}}), 0)
        << d.told();
    EXPECT_EQ(d.starting("reply "), std::vector<std::string>{"error"}) << d.told();
    EXPECT_EQ(d.starting("dialog "),
              std::vector<std::string>{"error: There was an error during conversion and the queue has stopped"});
}

TEST(MainRoad, AGuiKilledMidRunKeepsWhatTheWorkerFinishedAloneAndOverwritesNothing) {
    Drive d;
    d.config();
    d.held = true;
    fs::create_directories(d.dir / "clips");
    const fs::path held = make_clip(d.dir / "clips/b.mkv", 1);
    const std::string clips = make_clip(d.dir / "clips/a.mkv", 1).string() + ":" + held.string() + ":" +
                              make_clip(d.dir / "clips/c.mkv", 1).string();
    auto encoding = [](const fs::path& out) { return [out] { return !processes_naming(out.string()).empty(); }; };
    auto replied = [&] { return !d.starting("reply ").empty(); };
    auto statuses = [&] {
        std::vector<std::string> out;
        for (const auto& v : korvane::get_queue(d.queue_file()))
            out.push_back(v.status.complete ? "complete" : v.status.cancelled ? "cancelled" : "unfinished");
        return out;
    };

    // Three queued; the GUI is killed as soon as the first has completed and
    // the worker has gone on with the second, which it then finishes alone:
    // held until the worker has seen the GUI go.
    d.hold(held);
    auto first = d.start(clips, "AVC (x264)");
    const auto outputs = [&] {
        std::vector<fs::path> out;
        for (const auto& o : d.starting("output ")) out.emplace_back(o);
        return out;
    };
    ASSERT_TRUE(wait_until([&] { return outputs().size() == 3; })) << d.told();
    const auto out = outputs();
    EXPECT_TRUE(wait_until([&] { return replied() && encoding(out[1])(); })) << d.told();
    const pid_t gui = gui_of(first.pid());
    ASSERT_GT(gui, 0);
    ::kill(gui, SIGKILL);
    EXPECT_TRUE(wait_until([&] { return contains(d.err(), "The GUI might have died, but I'm going to keep converting!"); }))
        << d.err();
    d.release(held);
    const auto code = first.wait_for(240s);
    if (!code) first.kill_tree();
    EXPECT_EQ(code, 1) << d.told();
    EXPECT_EQ(d.starting("reply "), std::vector<std::string>{"complete"});
    // The queue file says what the window heard; the journal beside it what it did not.
    EXPECT_EQ(statuses(), (std::vector<std::string>{"complete", "unfinished", "unfinished"}));
    EXPECT_TRUE(fs::exists(d.journal()));
    const std::string a = kvtest::read_file(out[0]);
    const std::string b = kvtest::read_file(out[1]);
    EXPECT_EQ(probe_codec(out[0]), "h264\n");
    EXPECT_EQ(probe_codec(out[1]), "h264\n");  // finished after the GUI had gone
    const auto uuids = [&] {
        std::vector<std::string> ids;
        for (const auto& v : korvane::get_queue(d.queue_file())) ids.push_back(v.uuid);
        return ids;
    };
    const auto queued = uuids();
    ASSERT_EQ(queued.size(), 3u);

    // Started again: both finished ones are shown finished, only the third is
    // encoded, and no file is asked about.
    d.report = d.dir / "report2.txt";
    auto second = d.start("", "");
    const auto second_code = second.wait_for(240s);
    if (!second_code) second.kill_tree();
    EXPECT_EQ(second_code, 0) << d.told();
    const auto name = [&](int i) { return out[static_cast<std::size_t>(i)].filename().string(); };
    EXPECT_EQ(d.starting("recovered "), (std::vector<std::string>{name(0) + ": Encoding complete",
                                                                  name(1) + ": Encoding complete",
                                                                  name(2) + ": Ready to encode"}))
        << d.told();
    EXPECT_EQ(texts_in_view(shown_rows(d.starting("queue "))),
              (std::vector<std::string>{name(0) + ": Encoding complete", name(1) + ": Encoding complete",
                                        name(2) + ": Encoding command 1 of 1"}))
        << d.told();
    EXPECT_EQ(d.starting("dialog "),
              (std::vector<std::string>{"question: Not all items in the queue were completed\\nWould you like to keep "
                                        "them in the queue?",
                                        "information: All queue items have completed"}))
        << d.told();
    EXPECT_EQ(d.starting("reply "), std::vector<std::string>{"complete"}) << d.told();
    EXPECT_EQ(kvtest::read_file(out[0]), a);
    EXPECT_EQ(kvtest::read_file(out[1]), b);
    EXPECT_EQ(probe_codec(out[2]), "h264\n");
    EXPECT_EQ(uuids(), queued);
    EXPECT_EQ(statuses(), (std::vector<std::string>{"complete", "complete", "complete"}));
    EXPECT_FALSE(fs::exists(d.journal()));
}

TEST(MainRoad, CloseGuiOnlyDuringTheFirstOfTwoVideosCountsItFinishedAtTheNextStart) {
    Drive d;
    d.config();
    d.held = true;
    fs::create_directories(d.dir / "clips");
    const fs::path first_clip = make_clip(d.dir / "clips/a.mkv", 1);
    const std::string clips = first_clip.string() + ":" + make_clip(d.dir / "clips/b.mkv", 1).string();
    // The window closes while the first encodes: held until the window has
    // gone and the worker has seen it go.
    d.hold(first_clip);
    auto core = d.start(clips, "AVC (x264)", {{"KV_TEST_DRIVE_CLOSE_GUI_ONLY", "1"}});
    EXPECT_TRUE(wait_until([&] { return contains(d.err(), "The GUI might have died, but I'm going to keep converting!"); }))
        << d.told();
    d.release(first_clip);
    const auto first_code = core.wait_for(240s);
    if (!first_code) core.kill_tree();
    ASSERT_EQ(first_code, 0) << d.told();
    ASSERT_EQ(d.starting("close "), std::vector<std::string>{"gui only"}) << d.told();
    EXPECT_TRUE(d.starting("reply ").empty()) << d.told();
    const auto outputs = d.starting("output ");
    ASSERT_EQ(outputs.size(), 2u) << d.told();
    const fs::path a = outputs[0], b = outputs[1];
    // The worker finished the first alone and then ended; the second waits.
    EXPECT_EQ(probe_codec(a), "h264\n");
    EXPECT_FALSE(fs::exists(b));
    EXPECT_TRUE(fs::exists(d.journal()));
    const std::string bytes = kvtest::read_file(a);

    d.report = d.dir / "report2.txt";
    ASSERT_EQ(d.run("", ""), 0) << d.told();
    EXPECT_EQ(d.starting("recovered "), (std::vector<std::string>{a.filename().string() + ": Encoding complete",
                                                                  b.filename().string() + ": Ready to encode"}))
        << d.told();
    EXPECT_EQ(texts_in_view(shown_rows(d.starting("queue "))),
              (std::vector<std::string>{a.filename().string() + ": Encoding complete",
                                        b.filename().string() + ": Encoding command 1 of 1"}))
        << d.told();
    // Asked to keep what is left, and nothing about the finished file.
    EXPECT_EQ(d.starting("dialog "),
              (std::vector<std::string>{"question: Not all items in the queue were completed\\nWould you like to keep "
                                        "them in the queue?",
                                        "information: All queue items have completed"}))
        << d.told();
    EXPECT_EQ(d.starting("reply "), std::vector<std::string>{"complete"}) << d.told();
    EXPECT_EQ(kvtest::read_file(a), bytes);
    EXPECT_EQ(probe_codec(b), "h264\n");
    for (const auto& v : korvane::get_queue(d.queue_file())) EXPECT_TRUE(v.status.complete);
    EXPECT_FALSE(fs::exists(d.journal()));
}

TEST(MainRoad, AGuiKilledInAFirstPassResumesAtTheSecondPassAtTheNextStart) {
    Drive d;
    d.config("selected_profile: Two Pass\nprofiles:\n  Two Pass:\n    profile_version: 2\n"
             "    encoder: HEVC (x265)\n    x265:\n      bitrate: 300k\n");
    d.held = true;
    fs::create_directories(d.dir / "clips");
    const fs::path first_clip = make_clip(d.dir / "clips/p.mkv", 1);
    const std::string clips = first_clip.string() + ":" + make_clip(d.dir / "clips/q.mkv", 1).string();
    // The first video's first pass, by its source and its pass.
    const auto in_first_pass = [&] {
        for (const pid_t pid : processes_naming(first_clip.string()))
            if (contains(kvtest::proc_text("/proc/" + std::to_string(pid) + "/cmdline"), "pass=1")) return true;
        return false;
    };
    // Held in its first pass until the worker has seen the GUI go.
    d.hold(first_clip);
    auto core = d.start(clips, "HEVC (x265)");
    // Looked for in /proc only once the run has begun: a look reads every process's files.
    ASSERT_TRUE(wait_until([&] { return !d.starting("started").empty() && in_first_pass(); })) << d.told();
    const pid_t gui = gui_of(core.pid());
    ASSERT_GT(gui, 0);
    ::kill(gui, SIGKILL);
    EXPECT_TRUE(wait_until([&] { return contains(d.err(), "The GUI might have died, but I'm going to keep converting!"); }))
        << d.err();
    d.release(first_clip);
    const auto code = core.wait_for(240s);
    if (!code) core.kill_tree();
    EXPECT_EQ(code, 1) << d.told();
    EXPECT_TRUE(d.starting("reply ").empty()) << d.told();
    // The first pass ended alone; nobody started the second.
    EXPECT_TRUE(processes_naming(first_clip.string()).empty());
    const auto outputs = d.starting("output ");
    ASSERT_EQ(outputs.size(), 2u) << d.told();
    const fs::path p = outputs[0], q = outputs[1];
    EXPECT_FALSE(fs::exists(p));

    d.report = d.dir / "report2.txt";
    ASSERT_EQ(d.run("", ""), 0) << d.told();
    EXPECT_EQ(d.starting("recovered "), (std::vector<std::string>{p.filename().string() + ": Ready to encode",
                                                                  q.filename().string() + ": Ready to encode"}))
        << d.told();
    EXPECT_EQ(texts_in_view(shown_rows(d.starting("queue "))),
              (std::vector<std::string>{p.filename().string() + ": Encoding command 2 of 2",
                                        q.filename().string() + ": Ready to encode"}))
        << d.told();
    EXPECT_EQ(d.starting("dialog "),
              (std::vector<std::string>{"question: Not all items in the queue were completed\\nWould you like to keep "
                                        "them in the queue?",
                                        "information: All queue items have completed"}))
        << d.told();
    // The second pass, then both of the other video's.
    EXPECT_EQ(d.starting("reply "), (std::vector<std::string>{"complete", "complete", "complete"})) << d.told();
    EXPECT_EQ(probe_codec(p), "hevc\n");
    EXPECT_EQ(probe_codec(q), "hevc\n");
    // Each pass of the first video ran once: the first before the kill, the second after.
    std::vector<std::string> runs;
    for (const auto& file : d.conversion_logs())
        for (const auto& line : lines_of(kvtest::read_file(file)))
            if (contains(line, "Running command: ") && contains(line, first_clip.string())) runs.push_back(line);
    std::sort(runs.begin(), runs.end());
    ASSERT_EQ(runs.size(), 2u) << d.told();
    EXPECT_TRUE(contains(runs[0], "pass=1")) << runs[0];
    EXPECT_TRUE(contains(runs[1], "pass=2")) << runs[1];
    EXPECT_FALSE(fs::exists(d.journal()));
}

TEST(MainRoad, ASecondStartWhileTheFirstStillEncodesTouchesNothingUntilThatProcessEnds) {
    Drive d;
    d.config();
    d.held = true;
    // Encoded for far longer than the test needs (at least 20 s), and fast
    // enough that its output has content soon: Matroska writes its clusters
    // of five seconds whole.
    const fs::path clip = make_clip(d.dir / "long.mkv", 120);
    d.pace(clip, "6");
    const fs::path data = d.home.data_home() / "Korvane";
    auto names_in = [](const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };

    // Convert, then File > Exit > Close GUI Only: the first core keeps encoding.
    auto first = d.start(clip.string(), "AVC (x264)", {{"KV_TEST_DRIVE_CLOSE_GUI_ONLY", "1"}});
    const fs::path out = [&] {
        EXPECT_TRUE(wait_until([&] { return !d.output_file().empty(); })) << d.told();
        return d.output_file();
    }();
    ASSERT_TRUE(wait_until([&] {
        return contains(d.err(), "The GUI might have died, but I'm going to keep converting!") &&
               !processes_naming(out.string()).empty();
    })) << d.told();
    ASSERT_EQ(d.starting("close "), std::vector<std::string>{"gui only"}) << d.told();
    ASSERT_EQ(gui_of(first.pid()), 0);
    const auto encoders = processes_naming(out.string());
    ASSERT_EQ(encoders.size(), 1u);
    const std::string queue = kvtest::read_file(d.queue_file());
    const std::string config = kvtest::read_file(d.home.config_file());
    const auto logs = names_in(data / "logs");
    EXPECT_EQ(kvtest::read_file(data / "korvane.lock"), std::to_string(first.pid()) + "\n");

    // Started again at once: one message naming the encoder that still writes, and nothing else.
    d.report = d.dir / "report2.txt";
    d.console = d.dir / "stderr2";
    auto second = d.start("", "");
    const auto code = second.wait_for(60s);
    if (!code) second.kill_tree();
    EXPECT_EQ(code, korvane::still_running_exit_code) << d.told();
    const std::string message = "A conversion started earlier is still running.\nProcess ID: " +
                                std::to_string(encoders[0]) +
                                "\nWait for it to finish, or end that process, before starting Korvane again.";
    std::string reported = message;  // the report writes each line end as a backslash and "n"
    for (auto at = reported.find('\n'); at != std::string::npos; at = reported.find('\n', at))
        reported.replace(at, 1, "\\n");
    EXPECT_EQ(d.events(), std::vector<std::string>{"dialog error: " + reported}) << d.told();
    EXPECT_TRUE(contains(d.err(), message)) << d.err();
    EXPECT_EQ(kvtest::read_file(d.queue_file()), queue);
    EXPECT_EQ(kvtest::read_file(d.home.config_file()), config);
    EXPECT_EQ(names_in(data / "logs"), logs);  // not even the GUI's log
    EXPECT_EQ(processes_naming(out.string()), encoders);
    EXPECT_TRUE(first.alive());

    // The first core killed once its file has content: its encoder goes with
    // it, so nothing writes the file any more and the lock is free; a start
    // then goes on as before and asks about the file.
    ASSERT_TRUE(wait_until([&] {
        std::error_code ec;
        return fs::file_size(out, ec) > 0 && !ec;
    })) << d.told();
    EXPECT_EQ(kvtest::processes_writing(out), encoders);
    ::kill(first.pid(), SIGKILL);
    first.wait();
    // Its threads may take a moment to end, holding its files until the last.
    EXPECT_TRUE(wait_until([&] { return kvtest::processes_writing(out).empty(); }, 10s))
        << "the encoder outlived its core";
    EXPECT_TRUE(processes_naming(out.string()).empty());
    EXPECT_TRUE(wait_until([&] { return korvane::platform::InstanceLock::try_acquire(data / "korvane.lock"); }, 10s));
    for (const pid_t encoder : processes_naming(out.string())) ::kill(encoder, SIGKILL);
    d.report = d.dir / "report3.txt";
    d.console = d.dir / "stderr3";
    auto third = d.start("", "", {{"KV_TEST_DRIVE_DECLINE", "That output file"}});
    const auto third_code = third.wait_for(240s);
    if (!third_code) third.kill_tree();
    EXPECT_EQ(third_code, 0) << d.told();
    EXPECT_EQ(d.starting("dialog "),
              (std::vector<std::string>{"question: Not all items in the queue were completed\\nWould you like to keep "
                                        "them in the queue?",
                                        "question: That output file already exists and is not empty!\\n" +
                                            out.string()}))
        << d.told();
    EXPECT_TRUE(d.starting("reply ").empty()) << d.told();
}

// The first core killed (kill -9) while its window runs a conversion, and a
// new start made at once that loads a source. The new start opens its window
// only once the old one has gone, and the old one, whose worker is gone, goes
// without the full close's clean-up: the queued video's folder, the new
// window's work folders and its preview all stay. The conversion is the fake
// encoder, which only has to run.
TEST(MainRoad, AWindowWhoseCoreIsKilledGoesAndLeavesTheNextStartItsFiles) {
    Drive d;
    d.config();
    const fs::path work = d.home.workdir();
    auto temp_folders = [&] {
        std::set<fs::path> out;
        for (const auto& e : fs::directory_iterator(work))
            if (e.path().filename().string().starts_with("temp_")) out.insert(e.path());
        return out;
    };
    // One video queued, unfinished, whose command sleeps.
    auto video = korvane::records::load<korvane::Video>(
        korvane::ordered_json::parse(kvtest::read_file(kvtest::fixtures_dir() / "records/queued_video.json")));
    const fs::path queued_folder = work / "temp_0123456789abcdef01234567";
    // What the queued video's command left there, which the next start resumes with.
    kvtest::write_file(queued_folder / "pass_log_file_0.log", "first pass");
    video.work_path = queued_folder;
    video.video_settings.output_path = d.output / "queued.mkv";
    video.video_settings.conversion_commands.resize(1);
    video.video_settings.conversion_commands[0].command = kvtest::fake_encoder({"sleep:60"});
    video.status = {};
    fs::create_directories(d.queue_file().parent_path());
    korvane::save_queue(std::vector<korvane::Video>{video}, d.queue_file());

    // The first start keeps the queue and runs it.
    auto first = d.start("", "");
    ASSERT_TRUE(wait_until([&] { return !d.starting("started").empty() && !processes_naming("sleep:60").empty(); }))
        << d.told();
    const pid_t old_gui = gui_of(first.pid());
    ASSERT_NE(old_gui, 0);
    const auto old_folders = temp_folders();
    ASSERT_TRUE(old_folders.contains(queued_folder));
    const fs::path first_report = d.report;

    ::kill(first.pid(), SIGKILL);
    first.wait();
    d.report = d.dir / "report2.txt";
    d.console = d.dir / "stderr2";
    auto second = d.start(kvtest::h264_clip().string(), "AVC (x264)");
    // Until the new window runs the queue, never two windows at once.
    pid_t new_gui = 0;
    bool both = false;
    ASSERT_TRUE(wait_until([&] {
        if (!new_gui) new_gui = gui_of(second.pid());
        both = both || (new_gui && kvtest::process_running(old_gui));
        return !d.starting("started").empty();
    })) << d.told();
    EXPECT_FALSE(both) << "the new window ran beside the old one";
    EXPECT_FALSE(kvtest::process_running(old_gui));
    EXPECT_EQ(d.starting("dialog "),
              (std::vector<std::string>{"question: Not all items in the queue were completed\\nWould you like to keep "
                                        "them in the queue?",
                                        "question: Add current video to queue?"}))
        << d.told();

    // The old window took only its own folder with it.
    const auto folders = temp_folders();
    EXPECT_EQ(kvtest::read_file(queued_folder / "pass_log_file_0.log"), "first pass");
    for (const auto& folder : old_folders) {
        if (folder == queued_folder) continue;
        EXPECT_FALSE(folders.contains(folder)) << folder;
    }
    std::vector<fs::path> made;
    std::set_difference(folders.begin(), folders.end(), old_folders.begin(), old_folders.end(),
                        std::back_inserter(made));
    EXPECT_EQ(made.size(), 2u) << "the new window's folder and the loaded source's";
    EXPECT_TRUE(fs::is_regular_file(work / "thumbnail_preview.jpg"));
    std::string old_log;
    for (const auto& e : fs::directory_iterator(d.home.data_home() / "Korvane/logs")) {
        const std::string text = kvtest::read_file(e.path());
        if (contains(text, "The conversion worker is gone")) old_log = text;
    }
    EXPECT_FALSE(old_log.empty()) << kvtest::read_file(first_report);
    EXPECT_FALSE(contains(old_log, "Removed ")) << old_log;

    second.kill_tree();
    second.wait();
    if (new_gui) {
        EXPECT_TRUE(kvtest::wait_process_gone(new_gui, 30s));
    }
}

TEST(MainRoad, ATruncatedClipFailsWithTheToolsReasonAndLeavesNoEmptyFile) {
    Drive d;
    d.config();
    const fs::path clip = d.dir / "cut.mkv";
    kvtest::copy_of_clip({"whole.mkv",
                          {},
                          {{"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=3", "-f", "lavfi", "-i",
                            "sine=duration=3", "-c:v", "libx264", "-c:a", "aac", "whole.mkv"}}},
                         clip);
    fs::resize_file(clip, 3000);
    const std::string reason = "Cannot determine format of input stream 0:0 after EOF";

    ASSERT_EQ(d.run(clip, "AVC (x264)"), 0) << d.told();
    EXPECT_EQ(d.starting("reply "), std::vector<std::string>{"error"}) << d.told();
    EXPECT_EQ(d.starting("dialog "),
              std::vector<std::string>{"error: There was an error during conversion and the queue has stopped"});
    const auto details = d.starting("details ");
    ASSERT_EQ(details.size(), 1u) << d.told();
    EXPECT_TRUE(contains(details[0], reason)) << details[0];
    EXPECT_TRUE(contains(d.err(), "The failed command ended with:")) << d.err();
    const fs::path out = d.output_file();
    ASSERT_FALSE(out.empty());
    EXPECT_FALSE(fs::exists(out)) << "the failed command's empty output stayed";

    // An output that was there before the command started stays, empty as it was.
    kvtest::write_file(out, "");
    d.report = d.dir / "report2.txt";
    ASSERT_EQ(d.run(clip, "AVC (x264)", {{"KV_TEST_DRIVE_DECLINE", "Not all items"}}), 0) << d.told();
    EXPECT_EQ(d.starting("reply "), std::vector<std::string>{"error"}) << d.told();
    ASSERT_TRUE(fs::exists(out));
    EXPECT_EQ(fs::file_size(out), 0u);
}

// A phone clip held upright (a display rotation of -90) copied into MP4 is
// shown as the source is: the window reads its turn, the built line writes it
// back, and the worker's FFmpeg keeps the picture's direction.
TEST(MainRoad, ACopiedPhoneClipKeepsItsDirection) {
    Drive d;
    d.config("selected_profile: Phone\nprofiles:\n  Phone:\n    profile_version: 2\n    encoder: Copy\n"
             "    output_type: .mp4\n");
    const fs::path& clip = kvtest::banded_clip(-90);
    ASSERT_EQ(d.run(clip, "Copy"), 0) << d.told();
    const auto commands = d.starting("command ");
    ASSERT_EQ(commands.size(), 1u) << d.told();
    EXPECT_TRUE(contains(commands[0], "-metadata:s:v rotate=270")) << commands[0];
    EXPECT_EQ(d.starting("reply "), std::vector<std::string>{"complete"}) << d.told();

    const fs::path out = d.output_file();
    ASSERT_EQ(out.extension(), ".mp4");
    const auto rotation = kvtest::run({kvtest::ffprobe_tool().string(), "-v", "error", "-select_streams", "v:0",
                                       "-show_entries", "stream_side_data=rotation", "-of", "default=nw=1:nk=1",
                                       out.string()});
    EXPECT_EQ(rotation.out, "-90\n") << rotation.err;
    const std::string shown = kvtest::first_frame_shown(clip);
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(kvtest::first_frame_shown(out) == shown) << "the copy shows another picture";
}
