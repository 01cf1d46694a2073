// What users get from the worker: the real korvane process, with its
// coloured console handler on a pseudo-terminal, a file or /dev/null,
// forwarding a command's output to the GUI end, against the same programs
// run directly in the same run.
//
// This program is both sides. Run plainly it is the conductor: it installs a
// copy of korvane whose "korvane-gui" is this program, starts it once per
// scene and prints what the GUI end measured. Started by korvane (with
// KV_BENCH_GUI naming the scene) it is that GUI: it sends the requests,
// counts the lines that arrive and writes its figures to KV_BENCH_RESULTS.

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_support.h"
#include "korvane/app/entry.h"
#include "korvane/base/paths.h"
#include "korvane/base/command_line.h"
#include "korvane/worker/message_queue.h"
#include "support/test_support.h"
#include "support/worker_harness.h"
#include "tarvik/subprocess.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
namespace sp = tarvik::subprocess;

namespace {

constexpr int forwarded_lines = 100000;
using Figures = std::map<std::string, std::vector<double>>;

long long wall_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The wall clock of the first "stamp:" in a message, or -1.
long long stamp_in(const std::string& message) {
    auto at = message.find("stamp:");
    return at == std::string::npos ? -1 : std::stoll(message.substr(at + 6));
}

// Output lines in one message: a line of its own, or the rest of a stream.
std::size_t lines_in(const std::string& message) {
    std::size_t n = 0, start = 0;
    while (start < message.size()) {
        std::size_t end = message.find('\n', start);
        if (end == std::string::npos) end = message.size();
        n += end > start;
        start = end + 1;
    }
    return n;
}

// ---- the GUI end ----------------------------------------------------------------------

class Gui {
public:
    explicit Gui(const korvane::GuiHandoff& handoff)
        : work_(korvane::MessageQueue::adopt(handoff.worker_queue)),
          status_(korvane::MessageQueue::adopt(handoff.status_queue)),
          log_(korvane::MessageQueue::adopt(handoff.log_queue)) {
        work_->close_reader();
        status_->close_writer();
    }

    void execute(const std::string& command, const std::string& id) {
        work_->put({"execute", "bench", id, command, korvane::user_data_dir().string(), "bench"});
    }
    void put(const std::vector<std::string>& request) { work_->put(request); }

    std::vector<std::string> status() {
        auto m = status_->get(120s);
        if (!m.is_list()) throw std::runtime_error("no status reply");
        return m.list;
    }
    std::string log(std::chrono::milliseconds timeout = 120s) {
        auto m = log_->get(timeout);
        if (!m.is_text()) throw std::runtime_error("no log message");
        return m.text;
    }
    void logs_until(const std::string& last) {
        while (log() != last) {
        }
    }

private:
    std::shared_ptr<korvane::MessageQueue> work_, status_, log_;
};

// A program run the way the runner runs it, directly: outputs to files, input a pipe.
double run_directly(const std::string& command) {
    const fs::path dir = korvane::user_data_dir();
    return kvbench::millis([&] {
        auto child = sp::Child::spawn({.argv = korvane::split_command(command),
                                       .cwd = dir,
                                       .in = sp::Redirect::pipe(),
                                       .out = sp::Redirect::file(dir / "direct_out.log"),
                                       .err = sp::Redirect::file(dir / "direct_err.log")});
        if (child.wait() != 0) throw std::runtime_error("the direct run failed: " + command);
    });
}

// 100,000 lines as fast as the child writes them: how long after the
// child's end the last one arrives, and how many lines arrive in all.
void forward(Gui& gui, Figures& f) {
    const std::string command = kvtest::fake_encoder({"lines:" + std::to_string(forwarded_lines), "stamp"});
    for (int round = 0; round < kvbench::min_pairs; ++round) {
        gui.execute(command, "forward-" + std::to_string(round));
        std::size_t lines = 0;
        long long stamp = -1, arrived = -1;
        while (true) {
            const std::string m = gui.log();
            if (m == "STOP_TIMER") break;
            if (m.starts_with("CLEAR_WINDOW:")) continue;
            lines += lines_in(m);
            if (auto s = stamp_in(m); s >= 0) {
                stamp = s;
                arrived = wall_ns();
            }
        }
        if (gui.status()[0] != "complete" || stamp < 0) throw std::runtime_error("the forwarding run failed");
        f["after_end"].push_back((arrived - stamp) / 1e9);
        f["lines"].push_back(static_cast<double>(lines));
        f["child_alone"].push_back(run_directly(command) / 1000);
    }
}

// One line from an otherwise quiet child.
void latency(Gui& gui, Figures& f) {
    for (int round = 0; round < kvbench::min_pairs; ++round) {
        gui.execute(kvtest::fake_encoder({"stamp", "sleep:30"}), "quiet-" + std::to_string(round));
        while (true) {
            const std::string m = gui.log(10s);
            if (auto s = stamp_in(m); s >= 0) {
                f["latency_ms"].push_back((wall_ns() - s) / 1e6);
                break;
            }
        }
        gui.put({"cancel"});
        gui.status();
        gui.logs_until("STOP_TIMER");
        gui.log(5s);  // the two rests follow the cancel
        gui.log(5s);
    }
}

// The fixed cost of a command: /bin/true through the worker, request to
// reply, against starting and waiting for it directly.
void fixed(Gui& gui, Figures& f) {
    int n = 0;
    auto through_worker = [&] {
        return kvbench::millis([&] {
            gui.execute("/bin/true", "true-" + std::to_string(++n));
            if (gui.status()[0] != "complete") throw std::runtime_error("/bin/true through the worker failed");
            gui.logs_until("STOP_TIMER");
        });
    };
    through_worker();  // warm up
    run_directly("/bin/true");
    const auto p = kvbench::paired(30, through_worker, [] { return run_directly("/bin/true"); });
    f["worker_ms"] = p.figure;
    f["direct_ms"] = p.anchor;
}

// An FFmpeg encode of at least `least_encode_s` through the worker against the
// same command run directly. The clip's length is fitted to this machine first.
constexpr double least_encode_s = 4;

std::string encode_command(int seconds) {
    const fs::path out = korvane::user_data_dir() / "bench.mp4";
    return fmt::format(
        "ffmpeg -hide_banner -y -f lavfi -i testsrc=size=1280x720:rate=25:duration={} -c:v libx264 -preset veryfast "
        "\"{}\"",
        seconds, out.string());
}

void encode(Gui& gui, Figures& f) {
    int seconds = 10;
    for (int tries = 0; tries < 4; ++tries) {
        const double took = run_directly(encode_command(seconds)) / 1000;
        if (took >= 1.25 * least_encode_s) break;
        seconds = static_cast<int>(seconds * 1.25 * least_encode_s / std::max(took, 0.05)) + 1;
    }
    const std::string command = encode_command(seconds);
    f["encode_clip_s"] = {static_cast<double>(seconds)};
    int n = 0;
    auto through_worker = [&] {
        const auto start = Clock::now();
        gui.execute(command, "encode-" + std::to_string(++n));
        const bool ok = gui.status()[0] == "complete";
        const double took = seconds_since(start);
        if (!ok) throw std::runtime_error("the encode through the worker failed");
        gui.logs_until("STOP_TIMER");
        return took;
    };
    run_directly(command);  // warms the caches for both
    const auto p = kvbench::paired(kvbench::min_pairs, through_worker, [&] { return run_directly(command) / 1000; });
    f["encode_worker_s"] = p.figure;
    f["encode_direct_s"] = p.anchor;
}

int gui_end(int argc, char** argv) {
    try {
        const auto handoff = korvane::GuiHandoff::from_arguments(std::vector<std::string>(argv + 1, argv + argc));
        Gui gui(handoff);
        const std::string scene = std::getenv("KV_BENCH_GUI");
        Figures f;
        if (scene == "forward") forward(gui, f);
        else if (scene == "latency") latency(gui, f);
        else if (scene == "fixed") fixed(gui, f);
        else if (scene == "encode") encode(gui, f);
        else throw std::runtime_error("no such scene: " + scene);
        kvtest::write_file(std::getenv("KV_BENCH_RESULTS"), nlohmann::json(f).dump());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the bench's GUI end failed: %s\n", e.what());
        return 1;
    }
}

// ---- the conductor ------------------------------------------------------------------------

// Where korvane's standard error goes.
enum class Console { Terminal, File, Null };

const char* console_name(Console c) {
    return c == Console::Terminal ? "a pseudo-terminal" : c == Console::File ? "a file" : "/dev/null";
}

// Runs the installed korvane once with this scene at its GUI end.
Figures run_scene(const fs::path& korvane, const std::string& scene, Console console) {
    kvtest::TempDir dir{"kvbench"};
    const fs::path results = dir / "results.json";
    int master = -1, slave = -1;
    sp::Redirect err = sp::Redirect::devnull();
    if (console == Console::Terminal) {
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("no pseudo-terminal");
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave, F_SETFD, FD_CLOEXEC);
        err = sp::Redirect::to_fd(slave);
    } else if (console == Console::File) {
        err = sp::Redirect::file(dir / "console.log");
    }
    auto child = sp::Child::spawn({.argv = {korvane.string()},
                                   .env_set = {{"KV_BENCH_GUI", scene}, {"KV_BENCH_RESULTS", results.string()}},
                                   .in = sp::Redirect::devnull(),
                                   .out = sp::Redirect::devnull(),
                                   .err = err});
    // A terminal shows what it is sent: reading the other side keeps it flowing.
    std::thread reader;
    if (master >= 0) {
        ::close(slave);
        reader = std::thread([master] {
            char buf[65536];
            while (::read(master, buf, sizeof buf) > 0) {
            }
        });
    }
    const auto code = child.wait_for(15min);
    if (!code) child.kill_tree();
    if (reader.joinable()) {
        child.wait();
        reader.join();  // ends once every holder of the terminal is gone
        ::close(master);
    }
    if (code != 0) throw std::runtime_error(fmt::format("korvane ended with {} in scene {}", code.value_or(-1), scene));
    return nlohmann::json::parse(kvtest::read_file(results)).get<Figures>();
}

int conductor() {
    kvbench::Goals goals;
    kvtest::IsolatedHome home;
    fs::create_directories(korvane::logs_dir());  // made by the GUI process at its start, here by us
    kvtest::TempDir install{"kvbench-install"};
    const fs::path korvane = install / "korvane";
    fs::copy_file(kvtest::binary_dir() / "korvane", korvane);
    fs::create_symlink(fs::read_symlink("/proc/self/exe"), install / "korvane-gui");
    fs::create_directory_symlink(kvtest::source_dir() / "data", install / "data");

    for (Console console : {Console::Terminal, Console::File, Console::Null}) {
        const Figures f = run_scene(korvane, "forward", console);
        const auto after = kvbench::spread(f.at("after_end"));
        const auto lines = kvbench::spread(f.at("lines"));
        fmt::print("forwarding {} lines, standard error on {}: the child alone, output to a file: {} s\n",
                   forwarded_lines, console_name(console), kvbench::shown(kvbench::spread(f.at("child_alone")), 3));
        goals.judge(fmt::format("standard error on {}: the last of {} lines within 2 s of the child's end",
                                console_name(console), forwarded_lines),
                    kvbench::shown(after, 3) + " s", after.high <= 2.0);
        goals.judge(fmt::format("standard error on {}: every line at the GUI end", console_name(console)),
                    kvbench::shown(lines, 0) + fmt::format(" of {} lines", forwarded_lines + 1),
                    lines.low == forwarded_lines + 1);
    }

    {
        const Figures f = run_scene(korvane, "latency", Console::Terminal);
        const auto l = kvbench::spread(f.at("latency_ms"));
        goals.judge("a single line at the GUI end within 50 ms (standard error on a pseudo-terminal)",
                    kvbench::shown(l, 1) + " ms", l.high < 50);
    }
    {
        const Figures f = run_scene(korvane, "fixed", Console::Terminal);
        kvbench::Paired p;
        for (std::size_t i = 0; i < f.at("worker_ms").size(); ++i) p.add(f.at("worker_ms")[i], f.at("direct_ms")[i]);
        kvbench::print_paired("/bin/true through the worker, request to reply", "/bin/true run directly", p, "ms", 3);
        std::vector<double> extra;
        for (std::size_t i = 0; i < p.figure.size(); ++i) extra.push_back(p.figure[i] - p.anchor[i]);
        const auto e = kvbench::spread(extra);
        goals.judge(fmt::format("fixed cost per command under 2 ms over running it directly ({} pairs)", extra.size()),
                    kvbench::shown(e, 3) + " ms", e.median < 2);
    }
    {
        const Figures f = run_scene(korvane, "encode", Console::Terminal);
        kvbench::Paired p;
        for (std::size_t i = 0; i < f.at("encode_worker_s").size(); ++i)
            p.add(f.at("encode_worker_s")[i], f.at("encode_direct_s")[i]);
        fmt::print("a {} s clip encoded\n", f.at("encode_clip_s").at(0));
        kvbench::print_paired("FFmpeg encode through the worker", "the same encode directly", p, "s", 3);
        const auto r = kvbench::spread(p.ratio);
        const double direct = kvbench::spread(p.anchor).median;
        goals.judge(fmt::format("an FFmpeg encode of at least {} s through the worker at most 1.03 x directly",
                                least_encode_s),
                    kvbench::shown(r, 3) + fmt::format(", the encode {:.2f} s", direct),
                    r.median <= 1.03 && direct >= least_encode_s);
    }
    return goals.exit_code();
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("KV_BENCH_GUI")) return gui_end(argc, argv);
    try {
        return conductor();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "worker bench failed: %s\n", e.what());
        return 1;
    }
}
