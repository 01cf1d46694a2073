#include "korvane/app/entry.h"

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <memory>
#include <sstream>
#include <thread>
#include <variant>

#include <fmt/format.h>

#include "korvane/base/file_names.h"
#include "korvane/base/language.h"
#include "korvane/base/paths.h"
#include "korvane/base/version.h"
#include "korvane/encoders/common/attachments.h"
#include "korvane/encoders/common/audio.h"
#include "korvane/encoders/common/ffmpeg_assembly.h"
#include "korvane/encoders/common/plugin.h"
#include "korvane/encoders/common/subtitles.h"
#include "korvane/encoders/setting_types.h"
#include "korvane/logging/color_log.h"
#include "korvane/models/config.h"
#include "korvane/models/exceptions.h"
#include "korvane/models/iso639.h"
#include "korvane/models/korvane.h"
#include "korvane/models/tessel.h"
#include "korvane/models/tracks.h"
#include "korvane/models/video.h"
#include "korvane/platform/instance_lock.h"
#include "korvane/platform/process.h"
#include "korvane/platform/os_version.h"
#include "korvane/probe/vane.h"
#include "korvane/storage/config_file.h"
#include "korvane/storage/yaml_bridge.h"
#include "korvane/worker/conversion_worker.h"
#include "korvane/worker/message_queue.h"
#include "korvane/worker/outcome_journal.h"
#include "tarvik/errors.h"
#include "tarvik/log.h"
#include "tarvik/string_manipulation_text.h"
#include "tarvik/subprocess.h"
#include "tarvik/utf8.h"

namespace korvane {

namespace fs = std::filesystem;
namespace lg = tarvik::logging;
using namespace std::chrono_literals;

namespace {

// How long a GUI told to close ("exit") may take before it is killed.
constexpr auto gui_exit_grace = 2s;
// How long a start that is refused looks again while it sees no holder: one
// that is ending lets go of the lock a moment later.
constexpr auto holder_wait = 500ms;
// How long a start waits for the window of an earlier start, whose own
// process is gone, to close before it opens its own.
constexpr auto window_close_wait = 10s;
constexpr auto lock_poll = 20ms;

std::vector<std::string>& arguments_store() {
    static std::vector<std::string> args;
    return args;
}

extern "C" void on_console_interrupt(int) { notify_console_interrupt(); }

void install_interrupt_handler() {
    struct sigaction action {};
    action.sa_handler = on_console_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a waiting prompt sees the interrupt at once
    ::sigaction(SIGINT, &action, nullptr);
}

void print_trace(const std::exception_ptr& e) {
    std::cerr << "Traceback:\n" << lg::Formatter::format_exception(e) << std::endl;
}

std::optional<int> whole_number(std::string_view text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

void expect(bool condition, std::string_view reason) {
    if (!condition) throw KorvaneError(std::string(reason));
}

// The units the core needs from its start: the translations read their table
// as they load, so a program without its data folder stops here.
bool load_core() {
    try {
        translator();
        return true;
    } catch (...) {
        print_trace(std::current_exception());
        std::cerr << "Could not load Korvane properly!" << std::endl;
        prompt(report_prompt("Please report this issue"));
        return false;
    }
}

bool given(const std::vector<std::string>& args, std::string_view option) {
    return std::find(args.begin(), args.end(), option) != args.end();
}

// "--version" alone ("--test" comes first and needs every unit).
bool answered_without_core(const std::vector<std::string>& args) {
    return given(args, "--version") && !given(args, "--test");
}

tarvik::subprocess::Child start_gui_process(const GuiHandoff& handoff) {
    tarvik::subprocess::SpawnOptions options;
    options.argv = {gui_program().string()};
    for (auto& a : handoff.to_arguments()) options.argv.push_back(std::move(a));
    // The GUI never reads the console; the core's prompts own it.
    options.in = tarvik::subprocess::Redirect::devnull();
    // Its own group: a console interrupt reaches the core, which tells the GUI to close.
    options.new_process_group = true;
    for (const auto* fds : {&handoff.worker_queue, &handoff.status_queue, &handoff.log_queue})
        for (int fd : fds->all()) options.inherit_fds.push_back(fd);
    return tarvik::subprocess::Child::spawn(options);
}

// What holds the queue: an open window, or a conversion; with the window's
// process, or the process that still writes, where it can be seen.
struct QueueHolder {
    bool window = false;
    std::optional<pid_t> process;
};

// Nothing when no holder can be seen. An open window is named first. Of the
// lock's holders, the core named in the file only runs the conversion: the
// command it started writes; what a killed core's command left running holds
// the lock alone.
std::optional<QueueHolder> queue_holder(const fs::path& lock_file) {
    if (const auto windows = platform::lock_holders(window_lock_file()); !windows.empty())
        return QueueHolder{true, windows.front()};
    const auto holders = platform::lock_holders(lock_file);
    if (holders.empty()) return std::nullopt;
    const auto core = platform::lock_holder(lock_file);
    for (const pid_t pid : holders)
        if (pid != core) return QueueHolder{false, pid};
    return QueueHolder{false, holders.front()};
}

// The queue's lock, or what holds it. Raises when the lock file cannot be used.
std::variant<platform::InstanceLock, QueueHolder> take_queue_lock(const fs::path& lock_file) {
    const auto until = std::chrono::steady_clock::now() + holder_wait;
    while (true) {
        if (auto lock = platform::InstanceLock::try_acquire(lock_file)) return std::move(*lock);
        if (auto holder = queue_holder(lock_file)) return *holder;
        if (std::chrono::steady_clock::now() >= until) return QueueHolder{};
        std::this_thread::sleep_for(lock_poll);
    }
}

// With the queue's lock held, no other start can open a window; one still
// open belongs to a start whose core is gone, and two windows on one queue
// would each rewrite its file and clean its work folder. Nothing when none is
// open (any more); the window when it stays open. Raises when the window's
// lock file cannot be used.
std::optional<QueueHolder> wait_for_earlier_window(lg::Logger& log) {
    const fs::path file = window_lock_file();
    const auto until = std::chrono::steady_clock::now() + window_close_wait;
    bool told = false;
    // Taken only to look: the GUI process takes it for its window's life.
    while (!platform::InstanceLock::try_acquire(file)) {
        if (std::chrono::steady_clock::now() >= until) {
            const auto windows = platform::lock_holders(file);
            return QueueHolder{true, windows.empty() ? std::nullopt : std::optional<pid_t>(windows.front())};
        }
        if (!told) log.info("Waiting for the window of an earlier start to close");
        told = true;
        std::this_thread::sleep_for(lock_poll);
    }
    return std::nullopt;
}

// Says why this start goes no further, on the console and, for a user who
// started Korvane from a menu with no console, in a window of the GUI process,
// which touches neither the queue nor the configuration.
int refuse_start(lg::Logger& log, const std::string& message, const GuiHandoff& window) {
    log.error(message);
    try {
        auto gui = start_gui_process(window);
        gui.wait();
    } catch (const std::exception& e) {
        log.warning(fmt::format("Could not show the message in a window: {}", e.what()));
    }
    return still_running_exit_code;
}

// Kills the GUI process when the worker loop is over, however it ended.
class GuiKiller {
public:
    explicit GuiKiller(tarvik::subprocess::Child& gui) : gui_(gui) {}
    ~GuiKiller() {
        try {
            if (gui_.alive()) gui_.kill();
            gui_.wait();
        } catch (...) {
        }
    }
    GuiKiller(const GuiKiller&) = delete;
    GuiKiller& operator=(const GuiKiller&) = delete;

private:
    tarvik::subprocess::Child& gui_;
};

// ---- the self-test's checks ------------------------------------------------------------

void check_data_folder() {
    const fs::path dir = user_data_dir();
    expect(dir.is_absolute() && dir.filename() == "Korvane", "no per-user data folder: " + dir.string());
}

void check_tessel() {
    const Tessel t = Tessel::from_json(R"({"streams": {"video": [{"index": 0}]}})");
    expect(t["streams"]["video"][0]["index"] == 0, "Tessel did not read its own JSON");
}

void check_terminal_colors() {
    expect(!level_color(lg::ERROR).empty() && level_color(lg::INFO).empty(), "no terminal colours");
}

void check_color_logging() {
    std::ostringstream out;
    ColorStreamHandler handler(out, true);
    handler.set_formatter(std::make_shared<const lg::Formatter>("%(levelname)s %(message)s"));
    handler.handle({.name = "korvane-core", .level = lg::WARNING, .message = "check"});
    expect(out.str() == fmt::format("{}WARNING check{}\n", level_color(lg::WARNING), color_reset),
           "coloured console logging wrote: " + out.str());
}

void check_iso639() {
    expect(iso639::lookup("fre").part3() == "fra", "the ISO 639 language table does not know French");
}

void check_tarvik() {
    expect(!tarvik::tarvik_version.empty() && !tarvik::version_string().empty(), "tarvik has no version");
}

void check_yaml() {
    const ordered_json value = {{"ui_scale", "1"}, {"flag", "yes"}, {"number", 1024}};
    expect(parse_yaml(dump_yaml(value)) == value, "YAML did not read back what it wrote");
}

void check_attachments() {
    expect(image_type("cover.png").first == "image/png", "attachments do not know PNG covers");
}

void check_audio() { expect(channel_count("5.1") == 6, "audio does not know the 5.1 layout"); }

void check_subtitles() { build_subtitle({}); }

void check_encoder_helpers() {
    FilterOptions flip;
    flip.vertical_flip = true;
    expect(null(tarvik::Platform::Windows) == "NUL" && generate_filters(flip).find("vflip") != std::string::npos,
           "the FFmpeg command assembly does not build its pieces");
}

// Loads the record and builds its commands for a source held in memory: a
// builder is pure text, so nothing runs.
std::function<void()> check_plugin(const SettingType& type) {
    return [&type] {
        const auto& record = type.plugin();
        expect(record && record->name == type.name && record->build && !record->video_extensions.empty(),
               fmt::format("the {} plug-in record did not load", type.key));
        Korvane state;
        state.config = std::make_shared<Config>();
        state.config->ffmpeg = "ffmpeg";
        state.config->nvencc = "NVEncC64";
        state.config->qsvencc = "QSVEncC64";
        state.config->vceencc = "VCEEncC64";
        state.ffmpeg_version = "n6.1";
        auto video = std::make_shared<Video>();
        video->source = "in.mkv";
        video->work_path = fs::path("work");
        video->streams = Tessel(ordered_json{
            {"video",
             {{{"index", 0}, {"codec_name", "h264"}, {"width", 1280}, {"height", 720}, {"pix_fmt", "yuv420p"},
               {"r_frame_rate", "24/1"}, {"avg_frame_rate", "24/1"}, {"bit_depth", 8}}}},
            {"audio", ordered_json::array()},
            {"subtitle", ordered_json::array()}});
        video->video_settings.output_path = fs::path("out") / ("out" + record->video_extensions.front());
        video->video_settings.video_encoder_settings = type.make();
        state.current_video = std::move(video);
        expect(!record->build(state).empty(), fmt::format("the {} plug-in built no command", record->name));
    };
}

void check_vane() {
    expect(parse_build_features("configuration: --prefix=/usr --enable-libx265 --disable-debug") ==
                   std::vector<std::string>{"libx265"} &&
               guess_bit_depth("yuv420p10le") == 10,
           "probing does not read FFmpeg's build features");
}

void check_language() { expect(!translator().language().empty(), "no interface language"); }

void check_config() {
    const Config config = ConfigFile().defaults();
    expect(config.version == version && config.profiles.size() == builtin_profile_names.size(),
           "the configuration record lacks its defaults");
}

void check_records() {
    for (const SettingType* type : setting_types) {
        auto record = type->make();
        expect(record && type->load(record->dump())->dump() == record->dump(),
               fmt::format("the {} record does not read back its own data", type->record_name));
    }
    AudioTrack audio;
    audio.index = 1;
    audio.outdex = 0;
    expect(records::dump(records::load<AudioTrack>(records::dump(audio))) == records::dump(audio),
           "the audio track record does not read back its own data");
}

void check_state_record() {
    const Korvane state;
    expect(!state.currently_encoding && state.conversion_list.empty(), "the application-state record is not empty");
}

void check_video_records() {
    Video video;
    video.source = "source.mkv";
    expect(records::load<Video>(records::dump(video)).source == video.source,
           "the video record does not read back its own data");
}

void check_helpers() { expect(file_date().size() == 19, "file names get no date"); }

void check_version() { expect(!version.empty(), "no version"); }

}  // namespace

// ---- the program's arguments -------------------------------------------------------------

void set_program_arguments(std::vector<std::string> arguments) { arguments_store() = std::move(arguments); }
const std::vector<std::string>& program_arguments() { return arguments_store(); }

// ---- portable builds -----------------------------------------------------------------------

bool portable_build(const fs::path& program_dir) {
#if defined(KORVANE_PORTABLE)
    (void)program_dir;
    return true;
#else
    std::error_code ec;
    return fs::exists(program_dir / portable_marker, ec);
#endif
}

bool portable_build() { return portable_build(executable_dir()); }

// ---- prompts ---------------------------------------------------------------------------------

PromptAnswer prompt(std::string_view text, int input, std::ostream& out) {
    out << text << std::flush;
    if (::isatty(input) != 1) {
        out << std::endl;
        return PromptAnswer::NoTerminal;
    }
    while (true) {
        if (console_interrupted()) return PromptAnswer::Interrupted;
        // Polled, since the interrupt may land on another thread and leave read() waiting.
        pollfd p{input, POLLIN, 0};
        int ready = ::poll(&p, 1, 100);
        if (ready < 0 && errno != EINTR) return PromptAnswer::NoTerminal;
        if (ready <= 0) continue;
        char c = 0;
        ssize_t n = ::read(input, &c, 1);
        if (n == 1 && c == '\n') return PromptAnswer::Entered;
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return PromptAnswer::NoTerminal;
    }
}

std::string_view issue_page() { return KORVANE_ISSUE_PAGE; }

std::string report_prompt(std::string_view request, std::string_view page) {
    std::string text(request);
    if (!page.empty()) text += fmt::format(" on {}", page);
    return text + " (press any key to exit)";
}

// ---- the Windows release check -----------------------------------------------------------------

WindowsRelease windows_release(std::string_view description) {
    const auto first = description.find('-');
    if (first == std::string_view::npos) return {0, "no release field"};
    const auto second = description.find('-', first + 1);
    const std::string field =
        tarvik::text::lower_ascii(description.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                              : second - first - 1));
    if (field.find("server") != std::string::npos) {
        const std::string year = field.substr(0, 4);
        auto number = whole_number(year);
        if (!number) return {0, fmt::format("not a year: '{}'", year)};
        return {*number < 2016 ? 0 : 10, {}};
    }
    auto number = whole_number(field);
    if (!number) return {0, fmt::format("not a whole number: '{}'", field)};
    return {*number, {}};
}

bool check_windows_release(std::string_view description, int input, std::ostream& out) {
    const WindowsRelease r = windows_release(description);
    if (!r.error.empty()) out << "COULD NOT DETERMINE WINDOWS VERSION FROM: " << description << " - " << r.error << '\n';
    if (r.release >= 10) return false;
    auto answer = prompt(
        "You are an unsupported Windows version, and may not be able to run Korvane properly.\n"
        "Download Korvane 4.x versions for Windows 7/8 support [press enter to continue]",
        input, out);
    if (answer == PromptAnswer::Interrupted) throw ConsoleInterrupt();
    return true;
}

// ---- the GUI process -------------------------------------------------------------------------------

std::vector<std::string> GuiHandoff::to_arguments() const {
    std::vector<std::string> args;
    if (window_open)
        args = {"--window-open", std::to_string(*window_open)};
    else if (still_running)
        args = {"--still-running", std::to_string(*still_running)};
    else if (lock_failure)
        args = {"--lock-failure", *lock_failure};
    else
        args = {"--worker-queue", worker_queue.to_string(), "--status-queue", status_queue.to_string(),
                "--log-queue", log_queue.to_string()};
    if (portable_mode) args.push_back("--portable");
    args.push_back("--");
    args.insert(args.end(), qt_arguments.begin(), qt_arguments.end());
    return args;
}

GuiHandoff GuiHandoff::from_arguments(const std::vector<std::string>& arguments) {
    GuiHandoff h;
    bool seen[3] = {false, false, false};
    size_t i = 0;
    for (; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "--portable") {
            h.portable_mode = true;
            continue;
        }
        if (a == "--lock-failure") {
            if (i + 1 >= arguments.size()) throw tarvik::ValueError("--lock-failure needs its reason");
            h.lock_failure = arguments[++i];
            continue;
        }
        if (a == "--still-running" || a == "--window-open") {
            const auto pid = i + 1 < arguments.size() ? whole_number(arguments[i + 1]) : std::nullopt;
            if (!pid || *pid < 0) throw tarvik::ValueError(a + " needs a process id");
            (a == "--window-open" ? h.window_open : h.still_running) = static_cast<pid_t>(*pid);
            ++i;
            continue;
        }
        const int which = a == "--worker-queue" ? 0 : a == "--status-queue" ? 1 : a == "--log-queue" ? 2 : -1;
        if (which < 0) throw tarvik::ValueError("not an argument of the GUI process: " + a);
        if (i + 1 >= arguments.size()) throw tarvik::ValueError(a + " needs the queue's descriptors");
        auto fds = tarvik::ipc::QueueFds::from_string(arguments[++i]);
        for (int fd : fds.all())
            if (fd < 0) throw tarvik::ValueError("not a queue descriptor list: " + arguments[i]);
        (which == 0 ? h.worker_queue : which == 1 ? h.status_queue : h.log_queue) = fds;
        seen[which] = true;
    }
    if (!i || (!h.window_open && !h.still_running && !h.lock_failure && (!seen[0] || !seen[1] || !seen[2])))
        throw tarvik::ValueError("the GUI process is started by korvane with its three queues");
    h.qt_arguments.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
    return h;
}

fs::path gui_program(const fs::path& program_dir, tarvik::Platform p) {
    return program_dir / (tarvik::is_windows(p) ? "korvane-gui.exe" : "korvane-gui");
}

fs::path gui_program() { return gui_program(executable_dir()); }

// ---- one worker per queue ------------------------------------------------------------------------

fs::path instance_lock_file() { return queue_file_path().parent_path() / "korvane.lock"; }

fs::path window_lock_file() { return queue_file_path().parent_path() / "korvane-window.lock"; }

namespace {

std::string refusal(std::string_view what, std::optional<pid_t> process, std::string_view advice) {
    std::string text = t(what);
    if (process) text += "\n" + t("Process ID:") + " " + std::to_string(*process);
    return text + "\n" + t(advice);
}

}  // namespace

std::string window_open_message(std::optional<pid_t> window) {
    return refusal("A Korvane window is already open.", window,
                   "Use that window, or close it, before starting Korvane again.");
}

std::string still_running_message(std::optional<pid_t> writer) {
    return refusal("A conversion started earlier is still running.", writer,
                   "Wait for it to finish, or end that process, before starting Korvane again.");
}

std::string lock_failure_message(std::string_view reason) {
    return t("Korvane cannot start: its lock file cannot be used.") + "\n" + std::string(reason) + "\n" +
           t("The lock keeps two starts from converting one queue at once. Correct the file or its folder, then "
             "start Korvane again.");
}

// ---- the self-test ------------------------------------------------------------------------------

const std::vector<SelfTestStep>& self_test_steps() {
    // In the order the components are built on; the GUI side comes last.
    static const std::vector<SelfTestStep> steps = [] {
        std::vector<SelfTestStep> list = {
            // the libraries
            {"per-user data folder", check_data_folder},
            {"Tessel", check_tessel},
            {"terminal colours", check_terminal_colors},
            {"coloured console logging", check_color_logging},
            {"ISO 639 language table", check_iso639},
            {"tarvik", check_tarvik},
            {"YAML", check_yaml},
            // the common encoder units
            {"attachments", check_attachments},
            {"audio", check_audio},
            {"helpers", check_encoder_helpers},
            {"subtitles", check_subtitles},
        };
        // every encoder plug-in
        for (const SettingType* type : setting_types) list.push_back({std::string(type->name), check_plugin(*type)});
        list.insert(list.end(), {
                                    // the core units
                                    {"probing", check_vane},
                                    {"translations", check_language},
                                    {"configuration record", check_config},
                                    {"encoder settings and track records", check_records},
                                    {"application-state record", check_state_record},
                                    {"video records", check_video_records},
                                    {"shared helpers", check_helpers},
                                    {"version", check_version},
                                    // Qt, the Markdown renderer, resources, dialogs and windows
                                    {"GUI side", [] { check_gui_side(); }},
                                });
        return list;
    }();
    return steps;
}

int run_self_test(const std::vector<SelfTestStep>& steps, std::ostream& out) {
    for (const auto& step : steps) {
        if (console_interrupted()) throw ConsoleInterrupt();
        try {
            step.run();
        } catch (const ConsoleInterrupt&) {
            throw;
        } catch (const std::exception& e) {
            out << "Error: " << e.what() << std::endl;
            return 1;
        } catch (...) {
            out << "Error: " << step.name << " failed" << std::endl;
            return 1;
        }
    }
    if (console_interrupted()) throw ConsoleInterrupt();
    out << "Success" << std::endl;
    return 0;
}

void check_gui_side(const fs::path& program) {
    auto result = tarvik::subprocess::run({program.string(), "--test"}, {.timeout = 120s});
    if (result.timed_out) throw tarvik::TimeoutError("the GUI side's check did not end within 120 seconds");
    std::string last;
    std::istringstream lines(tarvik::utf8::make_valid(result.out));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) last = line;
    if (result.returncode == 0 && last == "Success") return;
    if (last.starts_with("Error: ")) throw KorvaneError(last.substr(7));
    const std::string err(tarvik::text::rstrip(tarvik::utf8::make_valid(result.err)));
    throw KorvaneError(fmt::format("the GUI side's check ended with code {}{}{}", result.returncode,
                                   err.empty() ? "" : ": ", err));
}

// ---- the entry ------------------------------------------------------------------------------------

std::optional<int> startup_options() {
    const auto& args = program_arguments();
    if (given(args, "--test")) return run_self_test(self_test_steps());
    if (given(args, "--version")) {
        std::cout << version << std::endl;
        return 0;
    }
    return std::nullopt;
}

int main(bool portable_mode) {
    if (tarvik::current_platform == tarvik::Platform::Windows)
        check_windows_release(platform::windows_version_description());

    if (auto code = startup_options()) return *code;

    auto& log = lg::get_logger("korvane-core");
    log.add_handler(tarvik::get_stream_handler(lg::original_stderr(), lg::DEBUG));
    log.set_level(lg::DEBUG);
    install_color_logging(log, lg::DEBUG);

    // One worker per queue: held until this process ends, when the kernel lets
    // go of it, however the process ends. Without it no start goes on, since
    // nothing would then keep a second worker from the same queue.
    const GuiHandoff refused{.portable_mode = portable_mode, .qt_arguments = program_arguments()};
    auto tell_holder = [&](const QueueHolder& holder) {
        GuiHandoff window = refused;
        (holder.window ? window.window_open : window.still_running) = holder.process.value_or(0);
        const std::string message =
            holder.window ? window_open_message(holder.process) : still_running_message(holder.process);
        return refuse_start(log, message, window);
    };
    std::optional<platform::InstanceLock> instance_lock;
    try {
        auto taken = take_queue_lock(instance_lock_file());
        if (auto* holder = std::get_if<QueueHolder>(&taken)) return tell_holder(*holder);
        instance_lock = std::move(std::get<platform::InstanceLock>(taken));
        if (const auto window = wait_for_earlier_window(log)) {
            // Let go first: the message stays up until the user closes it.
            instance_lock.reset();
            return tell_holder(*window);
        }
    } catch (const std::exception& e) {
        instance_lock.reset();
        GuiHandoff window = refused;
        window.lock_failure = e.what();
        return refuse_start(log, lock_failure_message(e.what()), window);
    }
    // A command's tree keeps the lock: what it leaves running after this
    // process has gone still refuses a new start.
    const platform::SharedWithBoundChildren lock_for_commands(instance_lock->descriptor());

    log.info(fmt::format("Starting Korvane {}", version));

    auto worker_queue = MessageQueue::create();
    auto status_queue = MessageQueue::create();
    auto log_queue = MessageQueue::create();

    tarvik::subprocess::Child gui;
    try {
        gui = start_gui_process({.worker_queue = worker_queue->fds(),
                                 .status_queue = status_queue->fds(),
                                 .log_queue = log_queue->fds(),
                                 .portable_mode = portable_mode,
                                 .qt_arguments = program_arguments()});
    } catch (...) {
        log.exception("Could not create GUI Process, please report this error!");
        return 1;
    }
    // The GUI holds the other ends; once it is gone, reads see the end and writes fail.
    worker_queue->close_writer();
    status_queue->close_reader();
    log_queue->close_reader();

    int result = 0;
    {
        GuiKiller killer(gui);
        ChildGuiProcess gui_proc(gui);
        try {
            queue_worker(gui_proc, worker_queue, status_queue, log_queue, outcome_journal_file(queue_file_path()));
            if (console_interrupted()) {
                // The worker has told the GUI to close; give it the moment that takes.
                status_queue->flush(gui_exit_grace);
                gui.wait_for(gui_exit_grace);
            } else if (const auto code = gui.returncode(); code && *code != 0) {
                // A GUI that failed (at its start-up, or by a crash) is no success of the program.
                log.error(*code < 0 ? fmt::format("The GUI process was ended by signal {}", -*code)
                                    : fmt::format("The GUI process ended with code {}", *code));
                result = 1;
            }
        } catch (...) {
            log.exception("Exception occurred while running Korvane core");
            result = 1;
        }
    }
    return result;
}

int start_korvane(int argc, char** argv) {
    set_program_arguments(argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>());
    install_interrupt_handler();

    int exit_code = 2;
    const bool portable_mode = portable_build();
    if (portable_mode) std::cout << portable_mode_message << std::endl;

    // The version needs neither the translations nor the configuration.
    if (!answered_without_core(program_arguments()) && !load_core()) return 1;

    try {
        exit_code = main(portable_mode);
    } catch (const ConsoleInterrupt&) {
    } catch (...) {
        print_trace(std::current_exception());
        prompt(report_prompt("Error while running Korvane!\nPlese report this issue"));
    }
    return exit_code;
}

}  // namespace korvane
