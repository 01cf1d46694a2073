#include "korvane/storage/kv_queue.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/resource.h>
#include <unistd.h>

#include <sys/wait.h>

#include <fmt/format.h>

#include <chrono>
#include <csignal>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "korvane/base/paths.h"
#include "korvane/base/stored_files.h"
#include "korvane/models/encc_settings.h"
#include "korvane/models/ffmpeg_settings.h"
#include "korvane/storage/yaml_bridge.h"
#include "support/log_capture.h"
#include "support/test_support.h"
#include "tarvik/errors.h"
#include "tarvik/log.h"

using korvane::ordered_json;
using korvane::Video;
namespace fs = std::filesystem;
namespace records = korvane::records;

namespace {

std::vector<fs::path> files_in(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

struct QueueFixture : ::testing::Test {
    kvtest::IsolatedHome home;
    fs::path sources = home.root() / "sources";
    fs::path work = home.workdir();
    fs::path queue_file = korvane::queue_file_path();

    void SetUp() override {
        fs::create_directories(sources);
        fs::create_directories(queue_file.parent_path());
    }

    // A probed x265 video with a cover and an HDR10+ metadata file that its command line names.
    Video x265_video() {
        auto v = records::load<Video>(
            ordered_json::parse(kvtest::read_file(kvtest::fixtures_dir() / "records/queued_video.json")));
        const fs::path meta = sources / "metadata.json", cover = sources / "cover.jpg";
        kvtest::write_file(meta, R"({"SceneInfo": []})");
        kvtest::write_file(cover, "\xFF\xD8 not really a jpeg");
        v.video_settings.video_encoder_settings.as<korvane::x265Settings>()->hdr10plus_metadata = meta.string();
        v.attachment_tracks.at(0).file_path = cover;
        v.video_settings.conversion_commands.at(0).command =
            "\"/usr/bin/ffmpeg\" -y -i \"/videos/source.mkv\" -c:v libx265 -x265-params \"dhdr10-info='" +
            meta.string() + "':dhdr10_opt=1\" -attach \"" + cover.string() + "\" -metadata:s:4 filename=\"" +
            cover.string() + "\" \"/videos/out.mkv\"";
        return v;
    }

    // An NVEncC video whose HDR10+ file no command line names.
    Video nvencc_video() {
        Video v;
        v.source = sources / "nv source.mkv";
        v.work_path = work / "temp_aaaaaaaaaaaaaaaaaaaaaaaa";
        v.duration = 61.5;
        korvane::NVEncCSettings s;
        s.cqp = 24;
        s.bitrate.reset();
        s.lookahead = 16;
        s.hdr10plus_metadata = (sources / "nv_metadata.json").string();
        kvtest::write_file(sources / "nv_metadata.json", "{}");
        v.video_settings.video_encoder_settings = s;
        v.video_settings.output_path = sources / "nv out.mkv";
        korvane::Command c;
        c.command = "\"NVEncC64\" -i \"" + v.source.string() + "\" --cqp 24 -o \"" + v.video_settings.output_path->string() + "\"";
        c.name = "NVEncC";
        v.video_settings.conversion_commands = {c};
        return v;
    }

    Video completed_video() {
        Video v;
        v.source = sources / "done.mp4";
        v.video_settings.video_encoder_settings = korvane::GIFSettings{};
        v.video_settings.crop.reset();
        korvane::Command first, second;
        first.command = "ffmpeg -i done.mp4 palettegen";
        second.command = "ffmpeg -i done.mp4 paletteuse";
        v.video_settings.conversion_commands = {first, second};
        v.status.complete = true;
        v.status.success = true;
        v.status.current_command = 2;
        return v;
    }
};

TEST_F(QueueFixture, ThreeVideosRoundTripWithRecoveryCopiesAndTheQueueUnchanged) {
    const std::vector<Video> queue = {x265_video(), nvencc_video(), completed_video()};
    std::vector<ordered_json> before;
    for (const auto& v : queue) before.push_back(records::dump(v));

    kvtest::LogCapture log;
    korvane::save_queue(queue, queue_file, work);

    // The videos in memory still name the original files.
    for (std::size_t i = 0; i < queue.size(); ++i) EXPECT_EQ(records::dump(queue[i]).dump(), before[i].dump()) << i;

    const auto covers = files_in(work / "covers");
    const auto extras = files_in(work / "queue_extras");
    ASSERT_EQ(covers.size(), 1u);
    ASSERT_EQ(extras.size(), 2u);
    EXPECT_TRUE(std::regex_match(covers[0].filename().string(), std::regex("[0-9a-f]{32}_cover\\.jpg")));
    for (const auto& e : extras)
        EXPECT_TRUE(std::regex_match(e.filename().string(), std::regex("[0-9a-f]{32}_metadata\\.json"))) << e;
    EXPECT_EQ(kvtest::read_file(covers[0]), kvtest::read_file(sources / "cover.jpg"));

    const auto loaded = korvane::get_queue(queue_file);
    ASSERT_EQ(loaded.size(), 3u);

    // The x265 video: its fields and its command line name the copies.
    const std::string meta = (sources / "metadata.json").string(), cover = (sources / "cover.jpg").string();
    const auto* x265 = loaded[0].video_settings.video_encoder_settings.as<korvane::x265Settings>();
    ASSERT_NE(x265, nullptr);
    const fs::path meta_copy = x265->hdr10plus_metadata;
    EXPECT_EQ(meta_copy.parent_path(), work / "queue_extras");
    EXPECT_EQ(kvtest::read_file(meta_copy), kvtest::read_file(sources / "metadata.json"));
    ordered_json expected = before[0];
    expected["video_settings"]["video_encoder_settings"]["hdr10plus_metadata"] = meta_copy.string();
    expected["attachment_tracks"][0]["file_path"] = covers[0].string();
    auto& line = expected["video_settings"]["conversion_commands"][0]["command"];
    line = replaced(replaced(line.get<std::string>(), meta, meta_copy.string()), cover, covers[0].string());
    EXPECT_EQ(records::dump(loaded[0]).dump(), expected.dump());
    EXPECT_NE(line.get<std::string>().find("dhdr10-info='" + meta_copy.string() + "'"), std::string::npos);

    // The NVEncC video: the same record type; its field takes the copy although no line names the file.
    const auto* nv = loaded[1].video_settings.video_encoder_settings.as<korvane::NVEncCSettings>();
    ASSERT_NE(nv, nullptr);
    expected = before[1];
    expected["video_settings"]["video_encoder_settings"]["hdr10plus_metadata"] = nv->hdr10plus_metadata;
    EXPECT_EQ(records::dump(loaded[1]).dump(), expected.dump());
    EXPECT_EQ(fs::path(nv->hdr10plus_metadata).parent_path(), work / "queue_extras");
    EXPECT_EQ(log.count("ERROR:Could not replace \"" + (sources / "nv_metadata.json").string() + "\" with \"" +
                        nv->hdr10plus_metadata + "\" in \"NVEncC64\""),
              1);

    // The completed video comes back as it was, status and commands included.
    EXPECT_EQ(records::dump(loaded[2]).dump(), before[2].dump());
    EXPECT_TRUE(loaded[2].status.complete);
    EXPECT_FALSE(loaded[2].video_settings.crop.has_value());
    EXPECT_EQ(loaded[2].video_settings.conversion_commands[1].uuid, queue[2].video_settings.conversion_commands[1].uuid);
    EXPECT_EQ(log.count("ERROR:"), 1) << log.text();

    // Saving again adds no copies: copies are named as they stand, and the
    // unchanged originals name the copies made before.
    const std::string stored = kvtest::read_file(queue_file);
    korvane::save_queue(loaded, queue_file, work);
    EXPECT_EQ(kvtest::read_file(queue_file), stored);
    korvane::save_queue(queue, queue_file, work);
    EXPECT_EQ(kvtest::read_file(queue_file), stored);
    EXPECT_EQ(files_in(work / "covers"), covers);
    EXPECT_EQ(files_in(work / "queue_extras"), extras);

    // An original that changed is copied afresh.
    kvtest::write_file(sources / "cover.jpg", "another picture");
    korvane::save_queue(queue, queue_file, work);
    EXPECT_EQ(files_in(work / "covers").size(), 2u);
    EXPECT_EQ(kvtest::read_file(korvane::get_queue(queue_file)[0].attachment_tracks[0].file_path.value()),
              "another picture");

    // Without a work folder nothing is copied and the records are stored as they are.
    korvane::save_queue(queue, queue_file);
    EXPECT_EQ(records::dump(korvane::get_queue(queue_file)[0]).dump(), before[0].dump());
    EXPECT_EQ(files_in(work / "covers").size(), 2u);
}

// A long queue is dumped, read and loaded a video at a time on several
// threads: the file keeps queue order, each video names its own copies, what
// is logged about them comes in queue order, and the first video that does
// not load is the one the error names.
TEST_F(QueueFixture, ALongQueueKeepsItsOrderItsCopiesAndItsFirstError) {
    const auto meta_of = [](const Video& v) -> std::string {
        const auto& s = v.video_settings.video_encoder_settings;
        if (const auto* x = s.as<korvane::x265Settings>()) return x->hdr10plus_metadata;
        return s.as<korvane::NVEncCSettings>()->hdr10plus_metadata;
    };
    std::vector<Video> queue;
    for (int i = 0; i < 40; ++i) {
        Video v = i % 2 ? nvencc_video() : x265_video();
        v.source = sources / ("source " + std::to_string(i) + ".mkv");
        const fs::path cover = sources / ("cover " + std::to_string(i) + ".jpg");
        kvtest::write_file(cover, "picture " + std::to_string(i));
        if (i % 2 == 0) v.attachment_tracks.at(0).file_path = cover;
        const fs::path meta = sources / ("meta " + std::to_string(i) + ".json");
        kvtest::write_file(meta, "{}");
        auto& settings = v.video_settings.video_encoder_settings;
        if (auto* x = settings.as<korvane::x265Settings>()) x->hdr10plus_metadata = meta.string();
        else settings.as<korvane::NVEncCSettings>()->hdr10plus_metadata = meta.string();
        queue.push_back(std::move(v));
    }
    kvtest::LogCapture log;
    korvane::save_queue(queue, queue_file, work);

    // One "could not replace" for each file a command line does not name (none names these), in queue order.
    std::vector<std::string> named;
    std::istringstream lines(log.text());
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("ERROR:Could not replace \""))
            named.push_back(fs::path(line.substr(25, line.find('"', 25) - 25)).filename().string());
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i) {
        expected.push_back("meta " + std::to_string(i) + ".json");
        if (i % 2 == 0) expected.push_back("cover " + std::to_string(i) + ".jpg");
    }
    EXPECT_EQ(named, expected);

    const auto loaded = korvane::get_queue(queue_file);
    ASSERT_EQ(loaded.size(), queue.size());
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(loaded[i].uuid, queue[i].uuid);
        EXPECT_EQ(loaded[i].source, queue[i].source);
        EXPECT_EQ(fs::path(meta_of(loaded[i])).parent_path(), work / "queue_extras");
        if (i % 2 == 0) {
            EXPECT_EQ(kvtest::read_file(loaded[i].attachment_tracks.at(0).file_path.value()),
                      "picture " + std::to_string(i));
        }
    }

    // Two videos that do not load: the error is the earlier one's.
    std::string text = kvtest::read_file(queue_file);
    int entry = -1;
    std::string broken;
    std::istringstream file(text);
    for (std::string line; std::getline(file, line);) {
        if (line.starts_with("  - ")) ++entry;
        if ((entry == 35 || entry == 38) && line.find("name: HEVC (NVEncC)") != std::string::npos)
            line = replaced(line, "HEVC (NVEncC)", "HEVC (NoSuchEnc)");
        broken += line + "\n";
    }
    ASSERT_NE(broken, text);
    kvtest::write_file(queue_file, broken);
    try {
        korvane::get_queue(queue_file);
        ADD_FAILURE() << "the broken queue loaded";
    } catch (const records::ValidationError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("queue[35]"), std::string::npos) << what;
        EXPECT_EQ(what.find("queue[38]"), std::string::npos) << what;
    }
    EXPECT_EQ(kvtest::read_file(queue_file.string() + ".bad"), broken);
}

// Many saves of a queue leave one copy per file; the close-time clean-up
// removes the copies the file no longer names, and a restart finds every cover.
TEST_F(QueueFixture, RecoveryCopiesDoNotPileUpAndTheCleanUpKeepsWhatTheFileNames) {
    std::vector<Video> queue;
    for (int i = 0; i < 5; ++i) {
        Video v = x265_video();
        const fs::path cover = sources / ("cover " + std::to_string(i) + ".jpg");
        kvtest::write_file(cover, "picture " + std::to_string(i));
        v.attachment_tracks.at(0).file_path = cover;
        queue.push_back(v);
    }
    for (int round = 0; round < 5; ++round) korvane::save_queue(queue, queue_file, work);
    // The five videos share one metadata file.
    EXPECT_EQ(files_in(work / "covers").size(), 5u);
    EXPECT_EQ(files_in(work / "queue_extras").size(), 1u);

    // Copies no saved file names any more: a removed video's, and strays.
    queue.pop_back();
    korvane::save_queue(queue, queue_file, work);
    kvtest::write_file(work / "covers" / "0123_stray.png", "x");
    kvtest::write_file(work / "queue_extras" / "0123_metadata.json", "{}");
    fs::create_directories(work / "covers" / "a folder");
    EXPECT_EQ(korvane::remove_unnamed_recovery_copies(queue_file, work), 3u);

    std::vector<fs::path> named;
    for (const Video& v : korvane::get_queue(queue_file)) {
        named.push_back(v.attachment_tracks.at(0).file_path.value());
        EXPECT_EQ(kvtest::read_file(named.back()), "picture " + std::to_string(named.size() - 1));
    }
    named.push_back(work / "covers" / "a folder");
    std::sort(named.begin(), named.end());
    EXPECT_EQ(files_in(work / "covers"), named);
    ASSERT_EQ(files_in(work / "queue_extras").size(), 1u);

    // The sources gone and the window's temporary folders with them: a restart still loads every cover.
    fs::remove_all(sources);
    const auto restarted = korvane::get_queue(queue_file);
    ASSERT_EQ(restarted.size(), 4u);
    for (const Video& v : restarted) EXPECT_TRUE(fs::exists(v.attachment_tracks.at(0).file_path.value()));
    EXPECT_EQ(korvane::remove_unnamed_recovery_copies(queue_file, work), 0u);
    // Saving the restarted queue names the copies as they stand.
    korvane::save_queue(restarted, queue_file, work);
    EXPECT_EQ(files_in(work / "covers").size(), 5u);
    EXPECT_EQ(files_in(work / "queue_extras").size(), 1u);

    // A queue file that cannot be read keeps every copy; without one, nothing is named.
    kvtest::write_file(queue_file, "queue: [unclosed\n");
    {
        kvtest::LogCapture log;
        EXPECT_EQ(korvane::remove_unnamed_recovery_copies(queue_file, work), 0u);
        EXPECT_EQ(log.count("ERROR:Could not read the queue file, so its recovery copies are kept"), 1);
    }
    fs::remove(queue_file);
    EXPECT_EQ(korvane::remove_unnamed_recovery_copies(queue_file, work), 5u);
    EXPECT_TRUE(files_in(work / "queue_extras").empty());
}

// The records' default HDR10+ path is empty; it names no copy, so it keeps
// the clean-up from nothing: a cover changed before each of 100 saves leaves
// the one copy the file names.
TEST_F(QueueFixture, TheCleanUpPassesOverEmptyPathsOfTheDefaultRecords) {
    const fs::path cover = sources / "cover.jpg";
    std::vector<Video> queue;
    for (const korvane::AnySettings& settings :
         std::vector<korvane::AnySettings>{korvane::x265Settings{}, korvane::NVEncCSettings{},
                                           korvane::QSVEncCSettings{}, korvane::VCEEncCSettings{}}) {
        Video v = completed_video();
        v.video_settings.video_encoder_settings = settings;
        queue.push_back(std::move(v));
    }
    queue[0].attachment_tracks = {korvane::AttachmentTrack{.outdex = 1, .file_path = cover}};
    for (int i = 0; i < 100; ++i) {
        kvtest::write_file(cover, "picture " + std::to_string(i));
        korvane::save_queue(queue, queue_file, work);
    }
    ASSERT_EQ(files_in(work / "covers").size(), 100u);

    kvtest::LogCapture log;
    EXPECT_EQ(korvane::remove_unnamed_recovery_copies(queue_file, work), 99u);
    EXPECT_EQ(log.count("ERROR:"), 0) << log.text();
    const auto loaded = korvane::get_queue(queue_file);
    ASSERT_EQ(loaded.size(), 4u);
    EXPECT_EQ(files_in(work / "covers"), std::vector<fs::path>{loaded[0].attachment_tracks.at(0).file_path.value()});
    EXPECT_EQ(kvtest::read_file(files_in(work / "covers").at(0)), "picture 99");
}

// A long queue edited by hand (a comment, a title with a star, two videos
// sharing settings through an alias) goes through the complete reader, and
// the fixed alias budget leaves it whole.
TEST_F(QueueFixture, ALongHandEditedQueueWithAnAliasStillLoads) {
    std::vector<Video> queue(1000, x265_video());
    queue[1].video_settings.video_title = "replaced by the alias";
    queue[7].video_settings.video_title = "best * of";
    korvane::save_queue(queue, queue_file);
    std::string text = "# sorted by hand\n" + kvtest::read_file(queue_file);
    ASSERT_FALSE(korvane::yaml_detail::read_block_form(text).has_value());
    const std::string key = "\n    video_settings:";
    const auto first = text.find(key + "\n");
    ASSERT_NE(first, std::string::npos);
    text.insert(first + key.size(), " &shared");
    const auto second = text.find(key + "\n", first + 1);
    const auto second_end = text.find("\n    audio_tracks:", second);
    ASSERT_NE(second_end, std::string::npos);
    text.replace(second, second_end - second, key + " *shared");
    kvtest::write_file(queue_file, text);

    const auto loaded = korvane::get_queue(queue_file);
    ASSERT_EQ(loaded.size(), queue.size());
    EXPECT_EQ(loaded[1].video_settings.video_title, queue[0].video_settings.video_title);
    EXPECT_EQ(loaded[7].video_settings.video_title, "best * of");
    EXPECT_EQ(records::dump(loaded[999]).dump(), records::dump(queue[999]).dump());
    EXPECT_FALSE(fs::exists(queue_file.string() + ".bad"));
}

// Long maps in a queue file (a track's dispositions, a map the records do not
// know) keep their order, from the block form and from a file edited by hand
// alike (`make bench` measures that they load in linear time: long_inputs_bench).
TEST_F(QueueFixture, LongMapsLoadInTheirOrder) {
    const auto key = [](int i, int keys) { return fmt::format("d{}", static_cast<long long>(i) * 7919 % keys); };
    constexpr int keys = 100'000;
    for (const bool by_hand : {false, true}) {
        SCOPED_TRACE(by_hand ? "edited by hand" : "block form");
        Video v = completed_video();
        v.audio_tracks.emplace_back();
        for (int i = 0; i < keys; ++i) v.audio_tracks[0].dispositions.append_new(key(i, keys), i % 2 == 0);
        korvane::save_queue(std::vector<Video>{v}, queue_file);
        std::string text = (by_hand ? "# edited by hand\n" : "") + kvtest::read_file(queue_file) + "notes:\n";
        for (int i = 0; i < keys; ++i) text += fmt::format("  {}: a note of some length, number {}\n", key(i, keys), i);
        kvtest::write_file(queue_file, text);
        EXPECT_EQ(korvane::yaml_detail::read_block_form(text).has_value(), !by_hand);
        const std::vector<Video> loaded = korvane::get_queue(queue_file);
        ASSERT_EQ(loaded.size(), 1u);
        const korvane::FlagMap& flags = loaded[0].audio_tracks.at(0).dispositions;
        ASSERT_EQ(flags.size(), static_cast<std::size_t>(keys));
        int i = 0, out_of_place = 0;
        for (const auto& [name, flag] : flags) {
            out_of_place += name != key(i, keys) || flag != (i % 2 == 0);
            ++i;
        }
        EXPECT_EQ(out_of_place, 0);
    }
}

// A save killed at any point leaves a file that loads whole, and the next
// save removes the temporary it left.
TEST_F(QueueFixture, ASaveKilledAtAnyPointLeavesAWholeFile) {
    std::vector<Video> small(3, completed_video()), large(40, x265_video());
    korvane::save_queue(small, queue_file, work);
    std::mt19937 random(20240131);
    for (int round = 0; round < 40; ++round) {
        // Nothing else runs in this process, so the forked child may go on as the parent would.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) korvane::save_queue(i % 2 ? small : large, queue_file, work);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(random)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);

        const auto loaded = korvane::get_queue(queue_file);
        EXPECT_TRUE(loaded.size() == small.size() || loaded.size() == large.size()) << loaded.size();
        EXPECT_FALSE(fs::exists(queue_file.string() + ".bad"));
        korvane::save_queue(small, queue_file, work);
        EXPECT_EQ(files_in(queue_file.parent_path()), std::vector<fs::path>{queue_file});
    }
}

// Linux path names are bytes: the queue file keeps bytes that are not UTF-8
// as they are, and its fast reader reads them back.
TEST_F(QueueFixture, PathsThatAreNotUtf8RoundTripThroughTheFastReader) {
    const std::string odd = "caf\xe9 \xff\xfe\x80";
    Video v = x265_video();
    const fs::path cover = sources / (odd + ".jpg");
    kvtest::write_file(cover, "picture");
    v.source = sources / (odd + ".mkv");
    v.work_path = work / ("temp_" + odd);
    v.video_settings.output_path = sources / (odd + " out.mkv");
    v.video_settings.video_title = odd;
    v.attachment_tracks.at(0).file_path = cover;
    v.video_settings.conversion_commands.at(0).command += " -attach \"" + cover.string() + "\"";
    korvane::save_queue(std::vector<Video>{v, nvencc_video()}, queue_file, work);

    const std::string text = kvtest::read_file(queue_file);
    ASSERT_NE(text.find(odd), std::string::npos);
    const auto fast = korvane::yaml_detail::read_block_form(text);
    ASSERT_TRUE(fast.has_value());
    EXPECT_TRUE(*fast == korvane::yaml_detail::read_full(text));

    const auto loaded = korvane::get_queue(queue_file);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].source, v.source);
    EXPECT_EQ(loaded[0].work_path, v.work_path);
    EXPECT_EQ(loaded[0].video_settings.output_path, v.video_settings.output_path);
    EXPECT_EQ(loaded[0].video_settings.video_title, odd);
    const fs::path copy = loaded[0].attachment_tracks.at(0).file_path.value();
    EXPECT_EQ(copy.parent_path(), work / "covers");
    EXPECT_TRUE(copy.filename().string().ends_with("_" + odd + ".jpg"));
    EXPECT_EQ(kvtest::read_file(copy), "picture");
    EXPECT_NE(loaded[0].video_settings.conversion_commands.at(0).command.find("-attach \"" + copy.string() + "\""),
              std::string::npos);
    // Saved again, the same text.
    korvane::save_queue(loaded, queue_file, work);
    EXPECT_TRUE(kvtest::read_file(queue_file) == text);
}

TEST_F(QueueFixture, SharedVideosAndAnEmptyQueue) {
    std::vector<std::shared_ptr<Video>> list = {std::make_shared<Video>(completed_video())};
    korvane::save_queue(list, queue_file, work);
    ASSERT_EQ(korvane::get_queue(queue_file).size(), 1u);
    EXPECT_EQ(korvane::get_queue(queue_file)[0].uuid, list[0]->uuid);

    korvane::save_queue(std::vector<Video>{}, queue_file, work);
    EXPECT_EQ(kvtest::read_file(queue_file), "queue: []\n");
    EXPECT_TRUE(korvane::get_queue(queue_file).empty());

    kvtest::LogCapture log;
    EXPECT_TRUE(korvane::get_queue(home.root() / "absent.yaml").empty());
    EXPECT_EQ(log.text(), "");
    EXPECT_FALSE(fs::exists(home.root() / "absent.yaml.bad"));
}

TEST_F(QueueFixture, FilesThatCannotBeCopiedLeaveTheStoredPathsAlone) {
    Video v = x265_video();
    const ordered_json before = records::dump(v);
    fs::remove(sources / "cover.jpg");
    fs::remove(sources / "metadata.json");

    kvtest::LogCapture log;
    korvane::save_queue(std::vector<Video>{v}, queue_file, work);
    const auto loaded = korvane::get_queue(queue_file);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(records::dump(loaded[0]).dump(), before.dump());
    EXPECT_EQ(log.count("ERROR:Could not save cover to queue recovery location, removing cover"), 1);
    EXPECT_EQ(log.count("ERROR:Could not save HDR10+ metadata file to queue recovery location, removing HDR10+"), 1);
    EXPECT_TRUE(files_in(work / "covers").empty());
    EXPECT_TRUE(files_in(work / "queue_extras").empty());
}

TEST(QueueCommands, UpdateConversionCommandReplacesEveryOccurrence) {
    kvtest::IsolatedHome home;
    ordered_json video = {{"video_settings",
                           {{"conversion_commands",
                             ordered_json::array({{{"command", "-i a.json -x a.json"}}, {{"command", "-i b"}}})}}}};
    kvtest::LogCapture log;
    // The new path holds the old one: replacing must not run on into its own output.
    korvane::update_conversion_command(video, "a.json", "/w/x_a.json");
    EXPECT_EQ(video["video_settings"]["conversion_commands"][0]["command"], "-i /w/x_a.json -x /w/x_a.json");
    EXPECT_EQ(video["video_settings"]["conversion_commands"][1]["command"], "-i b");
    EXPECT_EQ(log.text(), "ERROR:Could not replace \"a.json\" with \"/w/x_a.json\" in -i b\n");
}

TEST_F(QueueFixture, UnreadableFilesGiveAnEmptyQueueAndAreKeptAsBad) {
    korvane::save_queue(std::vector<Video>{x265_video(), nvencc_video()}, queue_file);
    const std::string good = kvtest::read_file(queue_file);
    const auto inside_command = good.find("command: \"") + 30;
    const auto inside_key = good.find("\n    work_path:") + 9;
    const auto inside_value = good.find("\n    work_path: ") + 22;
    // The second video's source ".../nv source.mkv" as ".../nv sou\0<letters>rce.mkv".
    const auto nul_in_source = [&](const std::string& letters) {
        std::string text = good;
        return text.insert(text.find("nv source.mkv\n") + 6, std::string(1, '\0') + letters);
    };
    const std::pair<const char*, std::string> cases[] = {
        {"cut inside a quoted text", good.substr(0, inside_command)},
        {"cut inside a key", good.substr(0, inside_key)},
        {"cut inside a plain value", good.substr(0, inside_value)},
        {"empty", ""},
        {"not YAML", "queue: [unclosed\n  - {\n"},
        {"binary", std::string("\x00\x01\x02\xff\xfe", 5)},
        {"a list, not a map", "- a\n- b\n"},
        {"aliases without bound", [] {
             std::string text = "a: &a [x, x, x, x, x, x, x, x, x]\n";
             for (char c = 'b'; c <= 'i'; ++c)
                 text += std::string(1, c) + ": &" + c + " [*" + char(c - 1) + ", *" + char(c - 1) + ", *" +
                         char(c - 1) + ", *" + char(c - 1) + ", *" + char(c - 1) + ", *" + char(c - 1) + ", *" +
                         char(c - 1) + ", *" + char(c - 1) + ", *" + char(c - 1) + "]\n";
             return text + "queue: []\n";
         }()},
        // A YAML reader would take each raw NUL and what follows as an escape
        // (a carriage return, a line feed, a bell, U+00CD) and read another path.
        {"a raw NUL before r in a path", nul_in_source("")},
        {"a raw NUL before n in a path", nul_in_source("n")},
        {"a raw NUL before a in a path", nul_in_source("a")},
        {"a raw NUL before xcd in a path", nul_in_source("xcd")},
        {"a raw NUL before z in a path", nul_in_source("z")},
        {"another control byte in a path", [&] {
             std::string text = good;
             return text.insert(text.find("\n    work_path: ") + 20, "\x01");
         }()},
        {"a number too large to read", [&] {
             std::string text = good;
             const auto duration = text.find("\n    duration: ") + 15;
             return text.replace(duration, text.find('\n', duration) - duration, "1" + std::string(320, '0'));
         }()},
    };
    // Each unreadable file is kept under a name of its own, beside the earlier ones.
    std::vector<std::pair<fs::path, std::string>> kept;
    for (const auto& [label, content] : cases) {
        SCOPED_TRACE(label);
        kvtest::write_file(queue_file, content);
        kvtest::LogCapture log;
        std::optional<korvane::UnreadableQueue> unreadable;
        EXPECT_TRUE(korvane::get_queue(queue_file, &unreadable).empty());
        EXPECT_EQ(log.count("ERROR:Could not open queue"), 1) << log.text();
        const fs::path copy = queue_file.string() + (kept.empty() ? std::string() : "." + std::to_string(kept.size() + 1)) + ".bad";
        EXPECT_EQ(log.count("WARNING:The queue file that could not be read is kept as " + copy.string()), 1) << log.text();
        ASSERT_TRUE(unreadable);
        EXPECT_EQ(unreadable->kept_as, copy);
        EXPECT_FALSE(unreadable->reason.empty());
        kept.emplace_back(copy, content);

        // The next save writes a new file beside the kept ones.
        korvane::save_queue(std::vector<Video>{completed_video()}, queue_file);
        EXPECT_EQ(korvane::get_queue(queue_file).size(), 1u);
        for (const auto& [file, held] : kept) EXPECT_EQ(kvtest::read_file(file), held) << file;
    }
}

// A file larger than any queue is not read; it is kept aside like any file
// that gives no queue, and the queue starts empty.
TEST_F(QueueFixture, AFileLargerThanAnyQueueIsKeptAsideUnread) {
    kvtest::write_file(queue_file, "queue: []\n");
    fs::resize_file(queue_file, korvane::most_queue_file_bytes + 1);  // sparse: costs no disk until copied
    kvtest::LogCapture log;
    std::optional<korvane::UnreadableQueue> unreadable;
    EXPECT_TRUE(korvane::get_queue(queue_file, &unreadable).empty());
    EXPECT_EQ(log.count("ERROR:Could not open queue"), 1) << log.text();
    ASSERT_TRUE(unreadable && unreadable->kept_as);
    EXPECT_EQ(unreadable->reason,
              "The file holds 256.0 MiB, far more than any such file Korvane writes (it reads at most 256 MiB)");
    EXPECT_EQ(fs::file_size(*unreadable->kept_as), korvane::most_queue_file_bytes + 1);
    fs::remove(*unreadable->kept_as);
}

TEST_F(QueueFixture, RecordsThatDoNotLoadArePassedOnAndTheFileIsKept) {
    korvane::save_queue(std::vector<Video>{nvencc_video()}, queue_file);
    const std::string good = kvtest::read_file(queue_file);
    const std::pair<const char*, std::string> cases[] = {
        {"unknown encoder", replaced(good, "name: HEVC (NVEncC)", "name: HEVC (NoSuchEnc)")},
        {"no source", replaced(good, "  - source: ", "  - origin: ")},
        {"a value of the wrong kind", replaced(good, "    duration: 61.5", "    duration: long")},
    };
    for (const auto& [label, content] : cases) {
        SCOPED_TRACE(label);
        ASSERT_NE(content, good);
        kvtest::write_file(queue_file, content);
        std::optional<korvane::UnreadableQueue> unreadable;
        EXPECT_THROW(korvane::get_queue(queue_file, &unreadable), records::ValidationError);
        ASSERT_TRUE(unreadable && unreadable->kept_as);
        EXPECT_EQ(kvtest::read_file(*unreadable->kept_as), content);
    }
    kvtest::write_file(queue_file, "videos: []\n");
    EXPECT_THROW(korvane::get_queue(queue_file), tarvik::KeyError);
    EXPECT_EQ(kvtest::read_file(queue_file.string() + ".4.bad"), "videos: []\n");
    EXPECT_EQ(kvtest::read_file(queue_file.string() + ".bad"), cases[0].second);  // the first copy as it was
}

// A write that fails part-way (a full disk, simulated by a file-size limit, or
// a folder that cannot be written) leaves the old file whole and no temporary behind.
TEST_F(QueueFixture, AFailedSaveLeavesTheOldFileIntact) {
    korvane::save_queue(std::vector<Video>{completed_video()}, queue_file);
    const std::string old = kvtest::read_file(queue_file);
    std::vector<Video> bigger(20, x265_video());

    struct Case {
        const char* label;
        bool runs;
        std::function<void()> save;
    };
    const Case cases[] = {
        {"disk full", true,
         [&] {
             rlimit saved{};
             getrlimit(RLIMIT_FSIZE, &saved);
             rlimit limit = saved;
             limit.rlim_cur = 8192;
             auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
             setrlimit(RLIMIT_FSIZE, &limit);
             try {
                 korvane::save_queue(bigger, queue_file);
             } catch (...) {
                 setrlimit(RLIMIT_FSIZE, &saved);
                 std::signal(SIGXFSZ, old_handler);
                 throw;
             }
             setrlimit(RLIMIT_FSIZE, &saved);
             std::signal(SIGXFSZ, old_handler);
         }},
        // Root writes into read-only folders, so only other users see this case.
        {"read-only folder", geteuid() != 0,
         [&] {
             fs::permissions(queue_file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
             try {
                 korvane::save_queue(bigger, queue_file);
             } catch (...) {
                 fs::permissions(queue_file.parent_path(), fs::perms::owner_all);
                 throw;
             }
             fs::permissions(queue_file.parent_path(), fs::perms::owner_all);
         }},
    };
    for (const auto& c : cases) {
        if (!c.runs) continue;
        SCOPED_TRACE(c.label);
        kvtest::LogCapture log;
        EXPECT_THROW(c.save(), tarvik::OSError);
        EXPECT_EQ(kvtest::read_file(queue_file), old);
        EXPECT_EQ(files_in(queue_file.parent_path()), std::vector<fs::path>{queue_file});
        EXPECT_EQ(log.count("WARNING:[{\"source\":"), 1);
        EXPECT_EQ(log.count("ERROR:Could not save queue! "), 1) << log.text();
    }
}


// A file of more videos than any queue holds is refused before a record is
// built, whichever reader takes it, and kept aside as an unreadable one is.
TEST_F(QueueFixture, AQueueOfMoreVideosThanAnyIsRefusedUnbuilt) {
    const auto tiny = [](std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += fmt::format("  - source: /videos/clip {}.mkv\n", i);
        return out;
    };
    const std::size_t most = korvane::most_queued_videos;
    const struct {
        const char* label;
        std::string text;
        bool refused;
        std::size_t videos = 0;
    } cases[] = {
        {"the most", "queue:\n" + tiny(most), false, most},
        {"a few, edited by hand", "# mine\nqueue:\n" + tiny(3), false, 3},
        {"a few, in flow form", "queue: [{source: /a.mkv}, {source: /b.mkv}]\n", false, 2},
        {"one past", "queue:\n" + tiny(most + 1), true},
        {"one past, edited by hand", "# mine\nqueue:\n" + tiny(most + 1), true},
        {"one past, in flow form", [&] {
             std::string out = "queue: [";
             for (std::size_t i = 0; i <= most; ++i) out += (i ? ", " : "") + std::string("{source: /v.mkv}");
             return out + "]\n";
         }(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        kvtest::write_file(queue_file, c.text);
        kvtest::LogCapture log;
        std::optional<korvane::UnreadableQueue> unreadable;
        const auto videos = korvane::get_queue(queue_file, &unreadable);
        if (!c.refused) {
            EXPECT_EQ(videos.size(), c.videos);
            EXPECT_FALSE(unreadable);
            continue;
        }
        EXPECT_TRUE(videos.empty());
        EXPECT_EQ(log.count("ERROR:Could not open queue"), 1) << log.text();
        ASSERT_TRUE(unreadable && unreadable->kept_as);
        EXPECT_EQ(unreadable->reason, "The queue holds 10001 videos, more than any real queue (at most 10000 are read)");
        EXPECT_EQ(kvtest::read_file(*unreadable->kept_as), c.text);
        fs::remove(*unreadable->kept_as);
    }
}

// A save that would not be read back is refused before any copy is made, and
// its warning lists the first videos with their count; a small queue's
// failed save lists every video.
TEST_F(QueueFixture, AFailedSaveLogsItsVideosWithinBounds) {
    korvane::save_queue(std::vector<Video>{completed_video()}, queue_file);
    const std::string old = kvtest::read_file(queue_file);
    std::vector<Video> many{x265_video()};
    many.resize(korvane::most_queued_videos + 1);
    {
        kvtest::LogCapture log;
        EXPECT_THROW(korvane::save_queue(many, queue_file, work), korvane::YamlError);
        EXPECT_EQ(kvtest::read_file(queue_file), old);
        EXPECT_TRUE(files_in(work / "covers").empty());
        EXPECT_TRUE(files_in(work / "queue_extras").empty());
        const auto records = log.records();
        ASSERT_EQ(records.size(), 2u) << log.text().substr(0, 400);
        const std::string& warning = records[0].message;
        EXPECT_TRUE(warning.starts_with("[" + records::dump(many[0]).dump() + ","));
        EXPECT_TRUE(warning.ends_with(" of the 10001 videos of the queue; the rest are left out)"));
        EXPECT_LT(warning.size(), 300u * 1024);
        EXPECT_EQ(records[1].message,
                  "Could not save queue! YamlError: The queue holds 10001 videos, more than are read back (at most 10000)");
    }

    // A folder where the file should be: the write fails after every video was dumped.
    const fs::path blocked = home.root() / "blocked.yaml";
    fs::create_directories(blocked / "inside");
    const std::vector<Video> few = {nvencc_video(), completed_video()};
    kvtest::LogCapture log;
    EXPECT_THROW(korvane::save_queue(few, blocked), tarvik::OSError);
    const auto records = log.records();
    ASSERT_FALSE(records.empty());
    ordered_json whole = ordered_json::array();
    for (const Video& v : few) whole.push_back(records::dump(v));
    EXPECT_EQ(records[0].message, whole.dump());
}

// The loader drops keys its records do not define, so the save after a load
// would lose them: the file is kept first. A file the program wrote keeps no copy.
TEST_F(QueueFixture, AQueueWhoseVideosHoldUnknownKeysIsKeptBeforeItIsRewritten) {
    korvane::save_queue(std::vector<Video>{nvencc_video(), completed_video()}, queue_file);
    const std::string good = kvtest::read_file(queue_file);
    EXPECT_EQ(korvane::get_queue(queue_file).size(), 2u);
    EXPECT_EQ(files_in(queue_file.parent_path()), std::vector<fs::path>{queue_file});

    const std::string many_keys = [] {
        std::string out;
        for (int i = 0; i < 100'000; ++i) out += fmt::format("    key{}: a value no record knows\n", i);
        return out;
    }();
    const std::pair<const char*, std::string> cases[] = {
        {"beside the video's fields", replaced(good, "\n    duration: 61.5\n", "\n    duration: 61.5\n    rating: 5\n")},
        {"in the encoder settings", replaced(good, "\n        cqp: 24\n", "\n        cqp: 24\n        turbo: true\n")},
        {"100,000 of them", replaced(good, "\n    duration: 61.5\n", "\n    duration: 61.5\n" + many_keys)},
    };
    int kept = 0;
    for (const auto& [label, content] : cases) {
        SCOPED_TRACE(label);
        ASSERT_NE(content, good);
        kvtest::write_file(queue_file, content);
        kvtest::LogCapture log;
        std::optional<korvane::UnreadableQueue> unreadable;
        EXPECT_EQ(korvane::get_queue(queue_file, &unreadable).size(), 2u);
        EXPECT_FALSE(unreadable);
        const fs::path copy = queue_file.string() + (kept++ ? "." + std::to_string(kept) : std::string()) + ".bad";
        EXPECT_EQ(kvtest::read_file(copy), content);
        EXPECT_EQ(log.count("WARNING:The queue file whose videos hold values that are not kept is kept as " +
                            copy.string()),
                  1)
            << log.text().substr(0, 400);
    }
}

// Maps edited by hand into another order hold nothing their records drop:
// every key found wherever it stands, short maps and long ones (a track's
// dispositions) alike, and one key no record knows still keeps a copy.
TEST_F(QueueFixture, FieldsInAnotherOrderKeepNoCopyButAnUnknownOneDoes) {
    Video v = completed_video();
    v.audio_tracks.emplace_back();
    for (int i = 0; i < 100; ++i) v.audio_tracks[0].dispositions.append_new("d" + std::to_string(i), i % 3 == 0);
    const ordered_json dumped = records::dump(v);
    // Each map's keys in the opposite order, all the way down.
    const std::function<ordered_json(const ordered_json&)> reversed = [&](const ordered_json& value) {
        if (value.is_array()) {
            ordered_json out = ordered_json::array();
            for (const auto& item : value) out.push_back(reversed(item));
            return out;
        }
        if (!value.is_object()) return value;
        ordered_json out = ordered_json::object();
        const auto& items = value.get_ref<const ordered_json::object_t&>();
        for (auto it = items.rbegin(); it != items.rend(); ++it) out[it->first] = reversed(it->second);
        return out;
    };
    ordered_json stored = reversed(dumped);
    ASSERT_NE(stored.begin().key(), dumped.begin().key());
    // A record's fields come back in their own order; the dispositions in the file's.
    ordered_json expected = dumped;
    expected["audio_tracks"][0]["dispositions"] = stored["audio_tracks"][0]["dispositions"];
    for (const bool unknown : {false, true}) {
        SCOPED_TRACE(unknown ? "with a key no record knows" : "every key known");
        if (unknown) stored["audio_tracks"][0]["dispositions_note"] = "by hand";
        ordered_json file = ordered_json::object();
        file["queue"] = ordered_json::array({stored});
        kvtest::write_file(queue_file, file.dump() + "\n");
        const auto loaded = korvane::get_queue(queue_file);
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_EQ(records::dump(loaded[0]).dump(), expected.dump());
        EXPECT_EQ(fs::exists(queue_file.string() + ".bad"), unknown);
    }
}

}  // namespace
