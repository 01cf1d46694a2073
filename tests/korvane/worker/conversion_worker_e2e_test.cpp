// The worker loop with real processes on both sides: a real FFmpeg encode, and
// a GUI that is a second process (this test program started again in its GUI
// role) talking to the worker only through the inherited queues.
#include "korvane/worker/conversion_worker.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "korvane/base/paths.h"
#include "support/log_capture.h"
#include "support/worker_harness.h"
#include "tarvik/log.h"

using kvtest::fake_encoder;
using Strings = std::vector<std::string>;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The GUI side: --gui-role WORK STATUS LOG MODE COMMAND WORKDIR OUTFILE
// "wait": sends the command, waits for its reply and its output, writes both to
// OUTFILE and ends. "leave": sends the command and ends as soon as it has started.
int gui_role(int argc, char** argv) {
    if (argc != 9) return 64;
    auto work = korvane::MessageQueue::adopt(tarvik::ipc::QueueFds::from_string(argv[2]));
    auto status = korvane::MessageQueue::adopt(tarvik::ipc::QueueFds::from_string(argv[3]));
    auto log = korvane::MessageQueue::adopt(tarvik::ipc::QueueFds::from_string(argv[4]));
    const std::string mode = argv[5];
    work->put(korvane::Request{"execute", "video-9", "command-9", argv[6], argv[7], "second process"}.to_list());
    work->flush();
    if (mode == "leave") {
        // Leave only once the command runs: a GUI gone before the worker read
        // its request leaves nothing to finish.
        for (int i = 0; i < 10000; ++i) {
            auto m = log->get(15s);
            if (!m.is_text() || m.text.starts_with("CLEAR_WINDOW:")) break;
        }
        return 0;
    }

    nlohmann::json result;
    auto reply = status->get(15s);
    result["status"] = reply.list;
    Strings logs;
    for (int i = 0; i < 10000; ++i) {
        auto m = log->get(15s);
        if (!m.is_text()) break;
        logs.push_back(m.text);
        if (m.text == "STOP_TIMER") break;
    }
    result["logs"] = logs;
    std::ofstream(argv[8]) << result.dump();
    return 0;
}

struct SecondProcess {
    kvtest::IsolatedHome home;
    kvtest::LogCapture capture{"korvane-core"};
    std::shared_ptr<korvane::MessageQueue> work = korvane::MessageQueue::create();
    std::shared_ptr<korvane::MessageQueue> status = korvane::MessageQueue::create();
    std::shared_ptr<korvane::MessageQueue> log = korvane::MessageQueue::create();
    fs::path out_file = home.root() / "gui_result.json";

    SecondProcess() { fs::create_directories(korvane::logs_dir()); }
    // The worker's conversion logs, which live in the isolated home.
    ~SecondProcess() { tarvik::remove_file_handlers(tarvik::logging::get_logger("korvane-core")); }

    // Starts the GUI process and runs the worker loop until it returns.
    void run(const std::string& mode, const std::string& command) {
        std::vector<int> fds;
        for (const auto& q : {work, status, log})
            for (int fd : q->fds().all()) fds.push_back(fd);
        auto gui = tarvik::subprocess::Child::spawn(
            {.argv = {fs::read_symlink("/proc/self/exe").string(), "--gui-role", work->fds().to_string(),
                      status->fds().to_string(), log->fds().to_string(), mode, command, home.workdir().string(),
                      out_file.string()},
             .inherit_fds = fds});
        korvane::ChildGuiProcess handle(gui);
        korvane::queue_worker(handle, work, status, log);
        EXPECT_EQ(gui.returncode(), 0);
    }
};

}  // namespace

TEST(WorkerSecondProcess, GuiSendsWaitsAndLeaves) {
    SecondProcess p;
    p.run("wait", fake_encoder({"out:from the worker", "err:to the gui", "sleep:0.2"}));
    const auto result = nlohmann::json::parse(kvtest::read_file(p.out_file));
    EXPECT_EQ(result["status"].get<Strings>(), (Strings{"complete", "video-9", "command-9"}));
    const auto logs = result["logs"].get<Strings>();
    ASSERT_GE(logs.size(), 5u);
    EXPECT_EQ(logs.front(), "CLEAR_WINDOW:video-9:command-9");
    EXPECT_NE(std::find(logs.begin(), logs.end(), "from the worker"), logs.end());
    EXPECT_NE(std::find(logs.begin(), logs.end(), "to the gui"), logs.end());
    EXPECT_EQ(logs.back(), "STOP_TIMER");
    // The GUI ended while the worker was idle.
    EXPECT_TRUE(p.capture.find("Conversion worker shutting down"));
}

TEST(WorkerSecondProcess, GuiLeavesDuringTheCommand) {
    SecondProcess p;
    p.run("leave", fake_encoder({"sleep:0.5", "out:finished"}));
    EXPECT_TRUE(p.capture.find("The GUI might have died, but I'm going to keep converting!"));
    // The worker returned only after putting the outcome.
    auto reply = p.status->get(5s);
    ASSERT_TRUE(reply.is_list());
    EXPECT_EQ(reply.list, (Strings{"complete", "video-9", "command-9"}));
}

TEST(WorkerFfmpeg, RealEncodeCompletes) {
    kvtest::WorkerHarness h;
    h.start();
    const auto out = h.home.workdir() / "out put.mp4";
    h.execute("ffmpeg -hide_banner -y -f lavfi -i testsrc=size=320x240:rate=25:duration=1 -c:v libx264 "
              "-preset ultrafast \"" + out.string() + "\"");
    EXPECT_EQ(h.status(30s), (Strings{"complete", "video-1", "command-1"}));
    const auto logs = h.logs_until("STOP_TIMER");
    EXPECT_TRUE(std::any_of(logs.begin(), logs.end(),
                            [](const std::string& m) { return m.find("frame=") != std::string::npos; }));
    ASSERT_TRUE(fs::exists(out));
    EXPECT_GT(fs::file_size(out), 1000u);
}

TEST(WorkerFfmpeg, FailedEncodeIsAnError) {
    kvtest::WorkerHarness h;
    h.start();
    h.execute("ffmpeg -hide_banner -y -f lavfi -i testsrc=duration=1 -c:v libx264 -crf -5 \"" +
              (h.home.workdir() / "x.mp4").string() + "\"");
    // The reply carries FFmpeg's own last words.
    const auto reply = h.status(30s);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->size(), 4u);
    EXPECT_EQ(Strings(reply->begin(), reply->begin() + 3), (Strings{"error", "video-1", "command-1"}));
    EXPECT_NE((*reply)[3].find("Error setting option crf to value -5."), std::string::npos) << (*reply)[3];
    EXPECT_TRUE((*reply)[3].ends_with("Conversion failed!")) << (*reply)[3];
}

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "--gui-role") return gui_role(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
