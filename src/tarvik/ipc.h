#pragma once
// A one-way message queue between processes over a pipe. Each message is one
// frame: a 4-byte big-endian length and the payload bytes.
//
// `put` never blocks the caller: a frame is written at once when nothing waits
// before it and the pipe has room for it; otherwise a feeder thread drains an
// in-memory deque into the pipe, every frame waiting at that moment in one write. Several processes
// may write to one queue; a lock in memory shared by all writers (a robust
// process-shared mutex, so a writer that dies holding it does not block the
// others) keeps their writes whole and costs no system call while nobody else
// writes. `get` waits on the pipe and on a wake descriptor, so a blocked
// reader can be stopped from another thread.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tarvik::ipc {

// The descriptors a process needs to use a queue; handed to a child process
// (inherit them and pass the numbers, e.g. on its command line).
struct QueueFds {
    int read_fd = -1;
    int write_fd = -1;
    int lock_fd = -1;  // the memory that holds the writers' lock
    std::vector<int> all() const { return {read_fd, write_fd, lock_fd}; }
    // "r,w,l"
    std::string to_string() const;
    static QueueFds from_string(const std::string& text);
};

enum class GetStatus { Message, Timeout, Closed, Woken };

struct GetResult {
    GetStatus status = GetStatus::Timeout;
    std::string data;
    explicit operator bool() const { return status == GetStatus::Message; }
};

class PipeQueue {
public:
    // A new queue with fresh pipes (close-on-exec; list them in the child's
    // inherited descriptors to share the queue).
    static std::shared_ptr<PipeQueue> create();
    // A queue over descriptors inherited from the process that created it.
    static std::shared_ptr<PipeQueue> adopt(const QueueFds& fds);

    ~PipeQueue();
    PipeQueue(const PipeQueue&) = delete;
    PipeQueue& operator=(const PipeQueue&) = delete;

    const QueueFds& fds() const { return fds_; }

    void put(std::string frame);
    // Several frames in order, handed to the feeder in one step.
    void put_all(std::vector<std::string> frames);
    // Waits up to `timeout` (forever when absent) for one whole frame.
    // Closed: every writer has closed its end and nothing is left.
    GetResult get(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // Makes a blocked or the next `get` return Woken.
    void wake();

    // Waits until everything put so far has been written to the pipe.
    bool flush(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Closes this process's write side (after flushing), so the reader sees the end
    // once every other writer has closed too.
    void close_writer();
    // Closes this process's read side.
    void close_reader();

private:
    struct SharedLock;
    PipeQueue() = default;
    void map_lock();
    void open_quick_writer();
    // Writes a few small frames at once when nothing waits before them and
    // the pipe has room; false leaves them to the feeder. Called with mutex_ held.
    bool write_now(const std::vector<std::string>& frames);
    void start_feeder();
    void feeder_loop();
    // Writes whole frames (headers included) under the writers' lock.
    bool write_frames(const std::string& bytes);

    QueueFds fds_;
    int wake_fds_[2] = {-1, -1};
    SharedLock* lock_ = nullptr;
    int quick_fd_ = -1;  // the pipe's write end again, not blocking

    std::mutex mutex_;
    std::condition_variable cv_;
    std::condition_variable flushed_cv_;
    std::deque<std::string> pending_;
    size_t in_flight_ = 0;
    bool stopping_ = false;
    bool broken_ = false;
    std::thread feeder_;

    std::mutex read_mutex_;
    std::string read_buffer_;
    size_t read_start_ = 0;  // where the next frame begins in read_buffer_
};

}  // namespace tarvik::ipc
