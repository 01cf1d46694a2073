/*
 * Feeds task texts from a queue to forked child processes, one child per slot, while command texts
 * steer the loop. A pass of main_loop carries out a waiting command, checks the time limit and the
 * flags, frees slots whose child has ended or run too long, then marks a free slot busy and forks
 * a child for the next task. Slot lists are ordinary memory, so after run() the caller's copy no
 * longer follows the loop; the queues and the mapped flags still connect the two.
 */
#include "tarvik/tasker.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <random>
#include <thread>

#include <fmt/format.h>

#include "tarvik/string_manipulation_text.h"

namespace tarvik {

namespace {

using namespace std::chrono_literals;

// The flags are used by several processes at once, and an atomic built on a lock would rely on one
// private to each process.
static_assert(std::atomic<bool>::is_always_lock_free, "shared flags need lock-free atomics");

// Drawn from the system source each time, so forked copies never repeat each other.
std::string new_slot_id() {
    std::random_device rd;
    unsigned char b[16];
    for (int i = 0; i < 16; i += 4) {
        const uint32_t v = rd();
        for (int k = 0; k < 4; ++k) b[i + k] = static_cast<unsigned char>(v >> (8 * k));
    }
    // Keeps the low four bits and sets the high four to 4, so 0xab becomes 0x4b; the next line
    // sets the top two bits to 10, so 0xff becomes 0xbf.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += fmt::format("{:02x}", b[i]);
    }
    return out;
}

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The cast matters: isspace is undefined for negative values, which bytes above 0x7f have where
// char is signed.
bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A whole number written in decimal with an optional sign, blanks around it allowed.
long long parse_whole_number(std::string_view text) {
    std::string_view s = text::strip(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // One sign has been removed by hand because from_chars takes no plus. " -12 " leaves "12" with
    // negative set, while "+-5" is refused here.
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw ValueError(fmt::format("'{}' is not a whole number", text));
    long long value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc()) throw ValueError(fmt::format("'{}' is out of range", text));
    return negative ? -value : value;
}

// Skips trailing blanks, then walks back to the blank before: "change task size 8" gives "8". A
// blank text gives an empty string, which parse_whole_number refuses.
std::string last_word(std::string_view text) {
    size_t end = text.size();
    while (end > 0 && is_blank(text[end - 1])) --end;
    size_t start = end;
    while (start > 0 && !is_blank(text[start - 1])) --start;
    return std::string(text.substr(start, end - start));
}

// Goes on after a short write from the first unwritten byte; on an error the rest of the text is
// dropped.
void write_stderr(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(2, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Everything put in this process reaches the pipe before the process ends
// (the reader may need time to make room).
void drain(ipc::PipeQueue& q) {
    while (!q.flush(std::chrono::seconds(1))) {
    }
}

}  // namespace

Tasker::Tasker(TaskerOptions o)
    : task_queue(o.task_queue ? std::move(o.task_queue) : ipc::PipeQueue::create()),
      result_queue(o.result_queue ? std::move(o.result_queue) : ipc::PipeQueue::create()),
      command_queue(o.command_queue ? std::move(o.command_queue) : ipc::PipeQueue::create()),
      max_tasks(o.max_tasks),
      timeout(o.task_timeout),
      run_until(o.run_until),
      task_kwargs(std::move(o.task_kwargs)),
      log(logging::get_logger(o.logger.empty() ? "tarvik" : o.logger)) {
    if (o.max_tasks < 0) throw ValueError("max_tasks must not be negative");
    void* mem = ::mmap(nullptr, sizeof(SharedFlags), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) raise_os_error(errno, "could not map the shared flags");
    flags_ = new (mem) SharedFlags{};
    flags_->pause.store(false);
    flags_->end.store(false);
    for (auto& t : o.tasks) task_queue->put(std::move(t));
    add_slots(o.max_tasks);
}

// Unmaps the flags from this process alone; a forked loop keeps its own mapping of them.
Tasker::~Tasker() {
    if (flags_) {
        flags_->~SharedFlags();
        ::munmap(flags_, sizeof(SharedFlags));
    }
}

// New slots are free, with empty records. Callers set or raise max_tasks by the same count, which
// keeps it equal to the number of slots.
void Tasker::add_slots(long long count) {
    for (long long i = 0; i < count; ++i) {
        std::string id = new_slot_id();
        current_tasks[id] = SlotRecord{};
        free_tasks.push_back(std::move(id));
    }
}

std::string Tasker::get(std::optional<double> timeout_seconds) {
    using clock = std::chrono::steady_clock;
    // One fixed deadline bounds the whole wait, however often the loop goes round. Time left is
    // rounded up, so 0.4 ms waits 1 ms and does not become a zero wait; a negative timeout counts
    // as 0.
    std::optional<clock::time_point> deadline;
    if (timeout_seconds)
        deadline = clock::now() + std::chrono::duration_cast<clock::duration>(
                                      std::chrono::duration<double>(std::max(0.0, *timeout_seconds)));
    while (true) {
        std::optional<std::chrono::milliseconds> left;
        if (deadline)
            left = std::max(0ms, std::chrono::ceil<std::chrono::milliseconds>(*deadline - clock::now()));
        auto r = result_queue->get(left);
        if (r.status == ipc::GetStatus::Message) return std::move(r.data);
        if (r.status == ipc::GetStatus::Closed) throw QueueEmpty("the result queue is closed");
        if (r.status == ipc::GetStatus::Timeout || (deadline && clock::now() >= *deadline))
            throw QueueEmpty(fmt::format("no result within {} seconds", timeout_seconds.value_or(0)));
    }
}

void Tasker::put(std::string task) { task_queue->put(std::move(task)); }

// Runs in the child, so start_task catches this there, writes it to stderr and ends the child with
// code 1; the loop goes on.
void Tasker::perform_task(const std::string&, ipc::PipeQueue&, const TaskKwargs&) const {
    throw NotImplementedError("perform_task must be overridden");
}

void Tasker::pause() { flags_->pause.store(true); }
void Tasker::unpuase() { flags_->pause.store(false); }

// The flag is set first, so a loop in another process sees it even if signalling fails. Each
// terminate has its own catch because a child can end between alive() and the signal, and one
// refusal must not spare the others.
void Tasker::stop() {
    flags_->end.store(true);
    if (background_process) {
        try {
            if (background_process->alive()) background_process->terminate();
        } catch (...) {
        }
    }
    for (auto& [id, record] : current_tasks) {
        try {
            // alive() reaps an ended process, which is then never signalled.
            if (record.proc && record.proc->alive()) record.proc->terminate();
        } catch (...) {
        }
    }
}

// Asking alive() may reap the background process. The flags are shared, but the slot counts are
// those of the calling process.
nlohmann::ordered_json Tasker::get_state() {
    nlohmann::ordered_json s;
    s["started"] = background_process.has_value() && background_process->alive();
    s["paused"] = flags_->pause.load();
    s["stopped"] = flags_->end.load();
    s["tasks"] = current_tasks.size();
    s["busy_tasks"] = busy_tasks.size();
    s["free_tasks"] = free_tasks.size();
    return s;
}

// Moves a process that still runs to retired_, so that its handle survives and update_tasks can
// reap it later; poll() has already reaped an ended one. Either way proc is empty afterwards.
void Tasker::retire(std::optional<ForkedProcess>& proc) {
    if (proc && proc->valid() && !proc->poll()) retired_.push_back(std::move(*proc));
    proc.reset();
}

void Tasker::update_tasks() {
    // Processes dropped from their records are reaped here once they end.
    std::erase_if(retired_, [](ForkedProcess& p) { return p.poll().has_value(); });

    std::vector<std::string> still_busy;
    for (const auto& slot : busy_tasks) {
        auto it = current_tasks.find(slot);
        // A busy slot with an empty record, as after a failed first start, is freed like one whose
        // child has ended. The order of the tests keeps proc from being dereferenced when absent.
        if (it == current_tasks.end() || it->second.empty() || !it->second.proc->alive()) {
            free_tasks.push_back(slot);
            continue;
        }
        SlotRecord& record = it->second;
        if (timeout && record.start_time && *record.start_time + *timeout < now_seconds()) {
            try {
                record.proc->terminate();
            } catch (const std::exception& e) {
                log.log(logging::ERROR, fmt::format("Error while terminating task {} - {}", slot, e.what()),
                        std::current_exception());
            }
            // The slot is free at once although the child may not have ended yet; its handle stays
            // in the record until start_task or resize retires it.
            free_tasks.push_back(slot);
            continue;
        }
        still_busy.push_back(slot);
    }
    busy_tasks = std::move(still_busy);
}

void Tasker::start_task(const std::string& slot, const std::string& task) {
    SlotRecord& record = current_tasks[slot];
    const ipc::QueueFds result_fds = result_queue->fds();
    const double started = now_seconds();
    ForkedProcess proc = ForkedProcess::start([this, &task, result_fds]() -> int {
        // The inherited queue object's feeder thread does not exist here.
        auto results = ipc::PipeQueue::adopt(result_fds);
        int code = 0;
        try {
            perform_task(task, *results, task_kwargs);
        } catch (...) {
            write_stderr("Task failed in process " + std::to_string(::getpid()) + ":\n" +
                         logging::Formatter::format_exception(std::current_exception()) + "\n");
            code = 1;
        }
        // Runs after a failure too, so results put before the exception still reach the reader.
        drain(*results);
        return code;
    });
    // Done after the fork has succeeded, so a failed start leaves the record as it was. The old
    // process can still be running if a timeout freed the slot.
    retire(record.proc);
    record.proc = std::move(proc);
    record.start_time = started;
}

std::optional<std::string> Tasker::next_command() {
    // Held commands go first, as they were read from the queue before whatever is still in it.
    if (!held_commands_.empty()) {
        std::string c = std::move(held_commands_.front());
        held_commands_.pop_front();
        return c;
    }
    auto r = command_queue->get(0ms);
    if (r.status == ipc::GetStatus::Message) return std::move(r.data);
    return std::nullopt;
}

void Tasker::carry_out(const std::string& command) {
    const std::string lowered = text::lower_ascii(command);
    // Matching is by substring, so the order counts: "unpause" contains "pause" and must be tested
    // before it, and a text with "stop" anywhere in it stops the runner.
    if (lowered.find("stop") != std::string::npos) {
        stop();
    } else if (lowered.find("unpause") != std::string::npos) {
        unpuase();
    } else if (lowered.find("pause") != std::string::npos) {
        pause();
    } else if (lowered.find("change task size") != std::string::npos) {
        long long size = 0;
        try {
            size = parse_whole_number(last_word(command));
        } catch (const std::exception& e) {
            log.warning(fmt::format("Received improperly formatted command tasking '{}' - {}", command, e.what()));
            return;
        }
        change_task_size(size);
    } else {
        log.warning(fmt::format("Received an unknown command '{}'", command));
    }
}

bool Tasker::time_is_up() const { return run_until && *run_until < std::chrono::system_clock::now(); }

// Takes one command per call and acts on "stop" alone. Others are held in arrival order, since
// carrying one out here could start a second resize inside the first.
bool Tasker::told_to_end_while_shrinking() {
    if (flags_->end.load() || time_is_up()) return true;
    auto r = command_queue->get(0ms);
    if (r.status != ipc::GetStatus::Message) return false;
    if (text::lower_ascii(r.data).find("stop") != std::string::npos) {
        stop();
        return true;
    }
    held_commands_.push_back(std::move(r.data));
    return false;
}

bool Tasker::change_task_size(std::string_view size) {
    pause();
    log.debug(fmt::format("About to change task size to {}", size));
    long long value = 0;
    try {
        value = parse_whole_number(size);
    } catch (const std::exception&) {
        log.error("Cannot change task size, non integer size provided");
        return false;
    }
    return resize(value);
}

bool Tasker::change_task_size(long long size) {
    pause();
    log.debug(fmt::format("About to change task size to {}", size));
    return resize(size);
}

// Relies on each slot being either free or busy. Size 0 leaves the pause set by the callers in
// force, as no slot is left to run a task; other sizes clear it on success.
bool Tasker::resize(long long size) {
    if (size < 0) {
        log.error("Cannot change task size, less than 0 size provided");
        return false;
    }
    if (size < max_tasks) {
        // Going from 4 to 1 gives d = 3: the wait lasts until three slots are free, then the first
        // three free ones are removed and the fourth stays, busy or not.
        const long long d = max_tasks - size;
        log.debug(fmt::format("Reducing size offset by {}", d));
        while (true) {
            update_tasks();
            if (static_cast<long long>(free_tasks.size()) >= d) {
                for (long long i = 0; i < d; ++i) {
                    auto it = current_tasks.find(free_tasks[static_cast<size_t>(i)]);
                    if (it != current_tasks.end()) {
                        retire(it->second.proc);
                        current_tasks.erase(it);
                    }
                }
                free_tasks.erase(free_tasks.begin(), free_tasks.begin() + d);
                break;
            }
            // Running tasks may never end: an end of the runner still ends the wait.
            if (told_to_end_while_shrinking()) {
                log.warning(fmt::format("Task size change to {} abandoned, the runner is ending", size));
                return false;
            }
            std::this_thread::sleep_for(500ms);
        }
        max_tasks = size;
    } else if (size > max_tasks) {
        add_slots(size - max_tasks);
        max_tasks = size;
    }
    if (size == 0) {
        for (auto& [id, record] : current_tasks) retire(record.proc);
        current_tasks.clear();
        free_tasks.clear();
        busy_tasks.clear();
        return true;
    }
    unpuase();
    log.debug(fmt::format("Task size changed to {}", size));
    return true;
}

void Tasker::main_loop(bool stop_at_empty) {
    try {
        while (true) {
            hook_pre_command();
            // Comes before the flag checks, so a paused loop can still be told to unpause or stop.
            if (auto command = next_command()) carry_out(*command);
            if (time_is_up()) {
                log.info("Time limit reached");
                break;
            }
            if (flags_->end.load()) break;
            // A paused pass has read commands and checked the time limit, but it frees no slots
            // and starts no tasks.
            if (flags_->pause.load()) {
                std::this_thread::sleep_for(500ms);
                continue;
            }
            hook_post_command();
            update_tasks();
            if (free_tasks.empty()) continue;
            const std::string slot = free_tasks.front();
            free_tasks.erase(free_tasks.begin());
            // Added last, so pop_back() below removes this very slot when no task arrives; it then
            // goes to the end of the free list.
            busy_tasks.push_back(slot);

            auto task = task_queue->get(100ms);
            if (task.status != ipc::GetStatus::Message) {
                // No writer left: nothing can come, but keep the pass from spinning.
                if (task.status == ipc::GetStatus::Closed) std::this_thread::sleep_for(100ms);
                busy_tasks.pop_back();
                free_tasks.push_back(slot);
                if (stop_at_empty) break;
                continue;
            }
            hook_pre_task();
            log.debug(fmt::format("Starting task on {}", slot));
            try {
                start_task(slot, task.data);
            } catch (const std::exception& e) {
                log.log(logging::ERROR, fmt::format("Could not start task {} - {}", slot, e.what()),
                        std::current_exception());
                // The slot stays in the busy list until update_tasks finds that its record holds
                // no live process.
                continue;
            }
            hook_post_task();
        }
    } catch (...) {
        log.info("Ending main loop");
        throw;
    }
    log.info("Ending main loop");
}

void Tasker::become_background() {
    // The inherited queue objects' feeder threads were not copied by fork; they
    // are kept (never destroyed, never used) and fresh ones take their place.
    static auto* inherited = new std::vector<std::shared_ptr<ipc::PipeQueue>>();
    for (auto* q : {&task_queue, &result_queue, &command_queue}) {
        // Stored before the member is overwritten, which could otherwise drop the last reference
        // and destroy the inherited queue.
        inherited->push_back(*q);
        *q = ipc::PipeQueue::adopt((*q)->fds());
    }
}

// Returns once the child is forked. The child has its own copy of the slots; slot processes
// started by the caller are not its children, so poll() there reports them as ended with 0 and
// they are not signalled from it.
void Tasker::run(Platform platform) {
    if (is_windows(platform)) throw NotImplementedError("Please run main_loop, backgrounding not supported on Windows");
    ForkedProcess proc = ForkedProcess::start([this]() -> int {
        become_background();
        try {
            main_loop();
        } catch (...) {
            write_stderr("Background loop failed:\n" +
                         logging::Formatter::format_exception(std::current_exception()) + "\n");
            return 1;
        }
        return 0;
    });
    retire(background_process);
    background_process = std::move(proc);
}

}  // namespace tarvik
