// Long stored files at the start, through the two real processes on the
// offscreen platform: a configuration of some 100,000 keys and a 50 MB queue
// are read, shown and written back whole, and a configuration past what is
// read is refused and told. How fast is the bench's matter; these bounds
// are only there so that a start that hangs fails.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fmt/format.h>


#include "korvane/base/stored_files.h"
#include "korvane/base/version.h"
#include "korvane/models/config.h"
#include "korvane/models/uuid.h"
#include "korvane/models/video.h"
#include "korvane/storage/kv_queue.h"
#include "korvane/storage/yaml_bridge.h"
#include "support/answered_tools.h"
#include "support/drive_run.h"
#include "support/media.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using korvane::ordered_json;

const std::string head =
    "version: \"" + std::string(korvane::version) + "\"\ndisable_version_check: true\nlanguage: eng\n";

struct Drive : kvtest::DriveRun {
    Drive() : DriveRun("kvlong") {
        // Every conversion through the held FFmpeg (tests/fixtures/tools/held_ffmpeg),
        // which runs the real one once its source's gate is open; the window's
        // questions about the tools' build answered from the shared cache
        // (tests/fixtures/tools/answered_ffmpeg).
        fs::create_directories(gates);
        env = kvtest::answered_tools_env();
        env["KV_FFMPEG"] = kvtest::fixture_tool("held_ffmpeg").string();
        env["HELD_FFMPEG_REAL"] = kvtest::fixture_tool("answered_ffmpeg").string();
        env["HELD_FFMPEG_GATES"] = gates.string();
    }
    std::optional<int> run(const std::string& clip, const std::string& encoder) {
        return DriveRun::run(clip, encoder, 300s);
    }
    // A conversion of `clip` waits until released.
    void hold(const fs::path& clip) const { kvtest::write_file(gates / (clip.filename().string() + ".hold"), ""); }
    void release(const fs::path& clip) const { fs::remove(gates / (clip.filename().string() + ".hold")); }
    fs::path gates = dir / "gates";
    fs::path queue_file() const { return home.data_home() / "Korvane/queue.yaml"; }
    // The rows of a long queue would bury the rest.
    std::string told() const { return DriveRun::told(4000); }
};

// A small clip; held, its conversion is still running when the queue tab is looked at.
fs::path make_clip(const fs::path& file) {
    return kvtest::copy_of_clip({"clip.mkv",
                                 {},
                                 {{"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=30:duration=1", "-c:v",
                                   "mpeg2video", "-q:v", "4", "clip.mkv"}}},
                                file);
}

// A text cut at each place one of `marks` stands: the pieces between, and
// after each piece the mark that follows it (-1 after the last). Each mark
// must stand at least once.
struct Pieces {
    std::vector<std::string> texts;
    std::vector<int> marks;
};
Pieces split_at(const std::string& text, const std::vector<std::string>& marks) {
    Pieces out;
    std::vector<bool> found(marks.size(), false);
    std::size_t from = 0;
    while (true) {
        std::size_t at = std::string::npos;
        int which = -1;
        for (std::size_t m = 0; m < marks.size(); ++m) {
            const auto p = text.find(marks[m], from);
            if (p < at) at = p, which = static_cast<int>(m);
        }
        out.texts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        out.marks.push_back(which);
        if (which < 0) break;
        found[static_cast<std::size_t>(which)] = true;
        from = at + marks[static_cast<std::size_t>(which)].size();
    }
    for (std::size_t m = 0; m < marks.size(); ++m) EXPECT_TRUE(found[m]) << marks[m];
    return out;
}

// The pieces with `values` in place of the marks.
std::string joined(const Pieces& pieces, const std::vector<std::string>& values) {
    std::string out;
    for (std::size_t i = 0; i < pieces.texts.size(); ++i) {
        out += pieces.texts[i];
        if (pieces.marks[i] >= 0) out += values[static_cast<std::size_t>(pieces.marks[i])];
    }
    return out;
}

std::vector<std::string> keys_of(const ordered_json& map) {
    std::vector<std::string> out;
    if (map.is_object())
        for (const auto& [key, value] : map.items()) out.push_back(key);
    return out;
}

}  // namespace

// Saved profiles, after-run commands and keys the record does not know, some
// 100,000 keys in all: the window comes up, converts, and writes every
// profile and command back in its order and nothing it does not know.
TEST(LongFiles, AConfigurationOf100000KeysIsUsedAndWrittenBackWhole) {
    Drive d;
    korvane::Profile profile;
    profile.encoder = "AVC (x264)";
    profile.profile_version = 2;  // as loading leaves it
    const ordered_json stored = korvane::records::dump(profile);
    ordered_json profiles = ordered_json::object();
    std::vector<std::string> profile_names;
    // Some 40,000 keys, in no order of their names.
    const int profile_count = static_cast<int>(40'000 / (stored.flatten().size() + 1));
    for (int i = 0; i < profile_count; ++i) {
        profile_names.push_back(fmt::format("Profile {}", i * 7919 % profile_count));
        profiles[profile_names.back()] = stored;
    }
    ASSERT_GT(profile_count, 100);
    std::string text = head + "selected_profile: " + profile_names[static_cast<std::size_t>(profile_count / 2)] + "\n" +
                       korvane::dump_yaml_entry("profiles", profiles, 0) + "custom_after_run_scripts:\n";
    std::vector<std::string> script_names;
    for (int i = 0; i < 40'000; ++i) {
        script_names.push_back(fmt::format("script {}", i * 7919 % 40'000));
        text += fmt::format("  {}: echo done, number {}\n", script_names.back(), i);
    }
    text += "unknown_settings:\n";
    for (int i = 0; i < 10'000; ++i) text += fmt::format("  u{}: a value of some length, number {}\n", i, i);
    for (int i = 0; i < 10'000; ++i) text += fmt::format("u{}: {}\n", i, i);
    kvtest::write_file(d.home.config_file(), text);

    ASSERT_EQ(d.run(kvtest::h264_clip().string(), "AVC (x264)"), 0) << d.told();
    EXPECT_EQ(d.starting("reply "), std::vector<std::string>{"complete"}) << d.told();
    EXPECT_EQ(d.starting("dialog "), std::vector<std::string>{"information: All queue items have completed"})
        << d.told();
    EXPECT_EQ(d.starting("end").size(), 1u) << d.told();

    const ordered_json saved = korvane::parse_yaml(kvtest::read_file(d.home.config_file()));
    EXPECT_EQ(keys_of(saved["profiles"]), profile_names);
    EXPECT_EQ(saved["profiles"][profile_names.front()], stored);
    EXPECT_EQ(saved["selected_profile"], profile_names[static_cast<std::size_t>(profile_count / 2)]);
    EXPECT_EQ(keys_of(saved["custom_after_run_scripts"]), script_names);
    EXPECT_EQ(saved["custom_after_run_scripts"]["script 0"], "echo done, number 0");
    EXPECT_FALSE(saved.contains("unknown_settings"));
    EXPECT_FALSE(saved.contains("u0"));
}

// A 50 MB queue of finished videos and one unfinished: asked about, shown in
// the queue tab (the rows out of view not built), run, and written back with
// every video in its place.
TEST(LongFiles, A50MBQueueIsShownRunAndWrittenBackWhole) {
    Drive d;
    kvtest::write_file(d.home.config_file(), head);
    const fs::path clip = make_clip(d.dir / "clip.mkv");
    // A first run leaves the clip's video in the queue, finished.
    ASSERT_EQ(d.run(clip.string(), "AVC (x264)"), 0) << d.told();
    auto queue = korvane::get_queue(d.queue_file());
    ASSERT_EQ(queue.size(), 1u);
    korvane::Video unfinished = std::move(queue.front());
    ASSERT_TRUE(unfinished.status.complete);
    unfinished.status = {};
    const auto outputs = d.starting("output ");
    ASSERT_EQ(outputs.size(), 1u) << d.told();
    const fs::path clip_output = outputs[0];
    const auto first_written = fs::last_write_time(clip_output);

    // Behind it, finished videos to some 50 MB.
    const auto finished =
        korvane::records::load<korvane::Video>(ordered_json::parse(kvtest::read_file(kvtest::fixtures_dir() /
                                                                                     "records/queued_video.json")));
    const auto video = [&](std::size_t i) {
        korvane::Video v = finished;
        v.uuid = korvane::uuid4();
        v.source = fmt::format("/videos/source {}.mkv", i);
        v.video_settings.video_title = fmt::format("finished {}", i);
        v.video_settings.output_path = fs::path(fmt::format("/videos/out {}.mkv", i));
        v.attachment_tracks.clear();
        v.status = {};
        v.status.complete = true;
        v.status.success = true;
        return v;
    };
    // Each one's text is the first one's as the queue writes it, with its own
    // identifier, source, title and output put in: thousands of records built
    // and written by the test would take about as long as the window's run.
    const auto entry_of = [&](const korvane::Video& v) {
        korvane::save_queue(std::vector<korvane::Video>{v}, d.queue_file());
        const std::string text = kvtest::read_file(d.queue_file());
        EXPECT_TRUE(text.starts_with("queue:\n")) << text.substr(0, 200);
        return text.substr(std::string_view("queue:\n").size());
    };
    const korvane::Video model = video(0);
    const auto pieces = split_at(entry_of(model), {model.uuid, model.source.string(), model.video_settings.video_title,
                                                   model.video_settings.output_path->string()});
    std::string text = "queue:\n" + entry_of(unfinished);
    std::vector<std::string> uuids{unfinished.uuid};
    for (std::size_t i = 0; text.size() <= 50'000'000; ++i) {
        uuids.push_back(i == 0 ? model.uuid : korvane::uuid4());
        text += joined(pieces, {uuids.back(), fmt::format("/videos/source {}.mkv", i),
                                fmt::format("finished {}", i), fmt::format("/videos/out {}.mkv", i)});
    }
    kvtest::write_file(d.queue_file(), text);
    text.clear();
    ASSERT_GT(fs::file_size(d.queue_file()), 50'000'000u);
    ASSERT_LT(fs::file_size(d.queue_file()), korvane::most_queue_file_bytes);

    d.report = d.dir / "report2.txt";
    // The clip's conversion waits until its rows have been looked at.
    d.hold(clip);
    auto second = d.start("", "");
    // Each look reads the whole report, a line for every row already.
    const auto deadline = std::chrono::steady_clock::now() + 240s;
    while (d.starting("queue ").size() < uuids.size() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    d.release(clip);
    const auto code = second.wait_for(300s);
    if (!code) second.kill_tree();
    ASSERT_EQ(code, 0) << d.told();
    EXPECT_EQ(d.starting("dialog "),
              (std::vector<std::string>{"question: Not all items in the queue were completed\\nWould you like to keep "
                                        "them in the queue?",
                                        "question: That output file already exists and is not empty!\\n" +
                                            clip_output.string(),
                                        "information: All queue items have completed"}))
        << d.told();
    EXPECT_EQ(d.starting("reply "), std::vector<std::string>{"complete"}) << d.told();

    // One line per video in its order: those in view built, the rest not yet.
    const auto rows = d.starting("queue ");
    ASSERT_EQ(rows.size(), uuids.size()) << d.told();
    EXPECT_EQ(rows[0].substr(0, rows[0].find(" | ")), clip_output.filename().string() + ": Encoding command 1 of 1") << d.told();
    std::size_t built = 1;
    while (built < rows.size() && !rows[built].ends_with(": not built")) {
        EXPECT_TRUE(rows[built].starts_with(fmt::format("finished {}: Encoding complete | ", built - 1))) << rows[built];
        ++built;
    }
    EXPECT_GE(built, 2u) << d.told();
    EXPECT_LT(built, 200u) << d.told();
    for (std::size_t i = built; i < rows.size(); ++i)
        ASSERT_EQ(rows[i], fmt::format("finished {}: not built", i - 1)) << i;

    const auto after = korvane::get_queue(d.queue_file());
    ASSERT_EQ(after.size(), uuids.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        ASSERT_EQ(after[i].uuid, uuids[i]) << i;
        ASSERT_TRUE(after[i].status.complete) << i;
    }
    EXPECT_NE(fs::last_write_time(clip_output), first_written);  // encoded again
    EXPECT_EQ(after[1].video_settings.video_title, "finished 0");
}

// A configuration past what is read (some 50 MB): the window process says so
// before it ends, and the file is left as it was.
TEST(LongFiles, AnOutsizedConfigurationIsToldAndLeftAsItWas) {
    Drive d;
    std::string text = head + "custom_after_run_scripts:\n";
    for (int i = 0; text.size() < 50'000'000; ++i) text += fmt::format("  s{}: echo a command, number {}\n", i, i);
    ASSERT_GT(text.size(), korvane::most_config_file_bytes);
    kvtest::write_file(d.home.config_file(), text);
    EXPECT_EQ(d.run("", ""), 1) << d.told();
    const auto dialogs = d.starting("dialog ");
    ASSERT_EQ(dialogs.size(), 1u) << d.told();
    EXPECT_EQ(dialogs[0], "error: Could not load config file!");
    const auto details = d.starting("details ");
    ASSERT_EQ(details.size(), 1u) << d.told();
    EXPECT_TRUE(details[0].starts_with(d.home.config_file().string() + ": The file holds 47.7 MiB, far more than any "
                                                                       "such file Korvane writes"))
        << details[0];
    EXPECT_EQ(kvtest::read_file(d.home.config_file()), text);
    EXPECT_FALSE(fs::exists(d.queue_file()));
}
