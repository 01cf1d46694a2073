#include "tarvik/ipc.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <sstream>

#include "tarvik/errors.h"
#include "tarvik/subprocess.h"

namespace tarvik::ipc {

namespace {

constexpr uint32_t max_frame = 256u * 1024u * 1024u;
// One write carries the frames waiting up to about this size (a larger frame goes alone).
constexpr size_t batch_bytes = 256u * 1024u;

void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void append_frame(std::string& out, const std::string& frame) {
    const uint32_t n = static_cast<uint32_t>(frame.size());
    const char head[4] = {static_cast<char>((n >> 24) & 0xff), static_cast<char>((n >> 16) & 0xff),
                          static_cast<char>((n >> 8) & 0xff), static_cast<char>(n & 0xff)};
    out.append(head, 4);
    out += frame;
}

}  // namespace

struct PipeQueue::SharedLock {
    pthread_mutex_t mutex;
};

std::string QueueFds::to_string() const {
    std::ostringstream s;
    s << read_fd << ',' << write_fd << ',' << lock_fd;
    return s.str();
}

QueueFds QueueFds::from_string(const std::string& text) {
    QueueFds f;
    std::istringstream s(text);
    char c1 = 0, c2 = 0;
    if (!(s >> f.read_fd >> c1 >> f.write_fd >> c2 >> f.lock_fd) || c1 != ',' || c2 != ',' || s.peek() != EOF)
        throw ValueError("not a queue descriptor list: " + text);
    return f;
}

void PipeQueue::open_quick_writer() {
    // A second description of the same pipe, so that it alone does not block;
    // the shared one stays as the other processes expect it.
    if (fds_.write_fd >= 0)
        quick_fd_ = ::open(("/proc/self/fd/" + std::to_string(fds_.write_fd)).c_str(),
                           O_WRONLY | O_NONBLOCK | O_CLOEXEC);
}

void PipeQueue::map_lock() {
    void* p = ::mmap(nullptr, sizeof(SharedLock), PROT_READ | PROT_WRITE, MAP_SHARED, fds_.lock_fd, 0);
    if (p == MAP_FAILED) raise_os_error(errno, "could not map the queue lock");
    lock_ = static_cast<SharedLock*>(p);
}

std::shared_ptr<PipeQueue> PipeQueue::create() {
    // A reader that went away must show up as EPIPE on write, not end the process.
    subprocess::ignore_sigpipe();
    // Each descriptor belongs to the queue as soon as it exists, so a failure
    // further on closes what was made before (and gives back the descriptors
    // before anything else runs: a plain owner, not the shared one, unwinds).
    std::unique_ptr<PipeQueue> q(new PipeQueue());
    int data[2];
    if (::pipe2(data, O_CLOEXEC) != 0) raise_os_error(errno, "could not create a queue pipe");
    q->fds_.read_fd = data[0];
    q->fds_.write_fd = data[1];
    q->fds_.lock_fd = ::memfd_create("tarvik-queue-lock", MFD_CLOEXEC);
    if (q->fds_.lock_fd < 0) raise_os_error(errno, "could not create the queue lock");
    if (::ftruncate(q->fds_.lock_fd, sizeof(SharedLock)) != 0) raise_os_error(errno, "could not create the queue lock");
    q->map_lock();
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    const int err = pthread_mutex_init(&q->lock_->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    if (err != 0) raise_os_error(err, "could not create the queue lock");
    if (::pipe2(q->wake_fds_, O_CLOEXEC | O_NONBLOCK) != 0) raise_os_error(errno, "could not create a wake pipe");
    q->open_quick_writer();
    return std::shared_ptr<PipeQueue>(std::move(q));
}

std::shared_ptr<PipeQueue> PipeQueue::adopt(const QueueFds& fds) {
    // A reader that went away must show up as EPIPE on write, not end the process.
    subprocess::ignore_sigpipe();
    std::unique_ptr<PipeQueue> q(new PipeQueue());
    q->fds_ = fds;
    for (int fd : fds.all())
        if (fd >= 0) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    if (fds.lock_fd >= 0) q->map_lock();
    if (::pipe2(q->wake_fds_, O_CLOEXEC | O_NONBLOCK) != 0) raise_os_error(errno, "could not create a wake pipe");
    q->open_quick_writer();
    return std::shared_ptr<PipeQueue>(std::move(q));
}

PipeQueue::~PipeQueue() {
    if (feeder_.joinable()) {
        flush(std::chrono::seconds(2));
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        cv_.notify_all();
        feeder_.join();
    }
    if (lock_) ::munmap(lock_, sizeof(SharedLock));
    close_fd(quick_fd_);
    close_fd(fds_.read_fd);
    close_fd(fds_.write_fd);
    close_fd(fds_.lock_fd);
    close_fd(wake_fds_[0]);
    close_fd(wake_fds_[1]);
}

void PipeQueue::start_feeder() {
    if (!feeder_.joinable()) feeder_ = std::thread([this] { feeder_loop(); });
}

bool PipeQueue::write_now(const std::vector<std::string>& frames) {
    if (!lock_ || quick_fd_ < 0 || !pending_.empty() || in_flight_ > 0) return false;
    std::size_t size = 0;
    for (const auto& frame : frames) size += frame.size() + 4;
    if (size > PIPE_BUF) return false;
    int r = pthread_mutex_trylock(&lock_->mutex);
    if (r == EOWNERDEAD) {
        pthread_mutex_consistent(&lock_->mutex);
        r = 0;
    }
    if (r != 0) return false;
    // A write of at most PIPE_BUF bytes that may not block goes in whole or not at all.
    std::string bytes;
    bytes.reserve(size);
    for (const auto& frame : frames) append_frame(bytes, frame);
    ssize_t n;
    do {
        n = ::write(quick_fd_, bytes.data(), bytes.size());
    } while (n < 0 && errno == EINTR);
    const bool full = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    if (n < 0 && !full) broken_ = true;
    pthread_mutex_unlock(&lock_->mutex);
    return !full;
}

void PipeQueue::put(std::string frame) {
    std::lock_guard lock(mutex_);
    if (fds_.write_fd < 0) throw ValueError("queue is closed for writing");
    if (broken_) return;  // the reader is gone; nothing can arrive any more
    if (frame.size() > max_frame) return;  // refused silently: the reader would refuse it too
    // Nothing waiting and room in the pipe: written at once, without waking the feeder.
    if (frame.size() + 4 <= PIPE_BUF && write_now({frame})) return;
    pending_.push_back(std::move(frame));
    start_feeder();
    cv_.notify_one();
}

void PipeQueue::put_all(std::vector<std::string> frames) {
    std::lock_guard lock(mutex_);
    if (fds_.write_fd < 0) throw ValueError("queue is closed for writing");
    if (broken_ || frames.empty()) return;
    if (write_now(frames)) return;
    for (auto& frame : frames)
        if (frame.size() <= max_frame) pending_.push_back(std::move(frame));
    start_feeder();
    cv_.notify_one();
}

void PipeQueue::feeder_loop() {
    std::unique_lock lock(mutex_);
    std::string batch;
    while (true) {
        cv_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
        if (pending_.empty() && stopping_) return;
        // Everything waiting now goes out in one write.
        batch.clear();
        size_t frames = 0;
        while (!pending_.empty() && (frames == 0 || batch.size() + pending_.front().size() + 4 <= batch_bytes)) {
            append_frame(batch, pending_.front());
            pending_.pop_front();
            ++frames;
        }
        in_flight_ += frames;
        lock.unlock();
        bool ok = write_frames(batch);
        lock.lock();
        in_flight_ -= frames;
        if (!ok) {
            broken_ = true;
            pending_.clear();
        }
        if (pending_.empty() && in_flight_ == 0) flushed_cv_.notify_all();
        // A large batch is not kept for the next small one.
        if (batch.capacity() > 4 * batch_bytes) std::string().swap(batch);
    }
}

bool PipeQueue::write_frames(const std::string& bytes) {
    // A writer that died holding the lock leaves it to the next one; what it
    // wrote of its own frames cannot be mended, but ours stay whole.
    bool locked = false;
    if (lock_) {
        int r = pthread_mutex_lock(&lock_->mutex);
        if (r == EOWNERDEAD) {
            pthread_mutex_consistent(&lock_->mutex);
            r = 0;
        }
        locked = r == 0;
    }
    const bool ok = write_all(fds_.write_fd, bytes.data(), bytes.size());
    if (locked) pthread_mutex_unlock(&lock_->mutex);
    return ok;
}
bool PipeQueue::flush(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return flushed_cv_.wait_for(lock, timeout, [&] { return (pending_.empty() && in_flight_ == 0) || broken_; });
}

void PipeQueue::close_writer() {
    if (feeder_.joinable()) {
        flush();
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        cv_.notify_all();
        feeder_.join();
        std::lock_guard lock(mutex_);
        stopping_ = false;
    }
    std::lock_guard lock(mutex_);
    close_fd(quick_fd_);
    close_fd(fds_.write_fd);
}

void PipeQueue::close_reader() {
    std::lock_guard lock(read_mutex_);
    close_fd(fds_.read_fd);
}

void PipeQueue::wake() {
    const char b = 1;
    ssize_t ignored = ::write(wake_fds_[1], &b, 1);
    (void)ignored;
}

GetResult PipeQueue::get(std::optional<std::chrono::milliseconds> timeout) {
    std::lock_guard lock(read_mutex_);
    if (fds_.read_fd < 0) throw ValueError("queue is closed for reading");
    const auto deadline = timeout ? std::optional(std::chrono::steady_clock::now() + *timeout) : std::nullopt;
    // Frames are taken from `read_start_` on; the taken part is dropped only
    // once it is half the buffer, so a read of many small frames stays linear.
    auto frame_ready = [&]() -> std::optional<std::string> {
        const size_t left = read_buffer_.size() - read_start_;
        if (left < 4) return std::nullopt;
        const auto* b = reinterpret_cast<const unsigned char*>(read_buffer_.data() + read_start_);
        uint32_t n = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
        if (n > max_frame) throw DecodeError("corrupt frame on queue");
        if (left < 4 + size_t(n)) return std::nullopt;
        std::string out = read_buffer_.substr(read_start_ + 4, n);
        read_start_ += 4 + size_t(n);
        if (read_start_ == read_buffer_.size()) {
            read_buffer_.clear();
            read_start_ = 0;
        } else if (read_start_ * 2 >= read_buffer_.size()) {
            read_buffer_.erase(0, read_start_);
            read_start_ = 0;
        }
        return out;
    };
    while (true) {
        if (auto f = frame_ready()) return {GetStatus::Message, std::move(*f)};
        int wait_ms = -1;
        if (deadline) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
            wait_ms = static_cast<int>(std::max<long long>(0, left.count()));
        }
        pollfd p[2] = {{fds_.read_fd, POLLIN, 0}, {wake_fds_[0], POLLIN, 0}};
        int r = ::poll(p, 2, wait_ms);
        if (r < 0) {
            if (errno == EINTR) continue;
            raise_os_error(errno, "could not wait on queue");
        }
        if (p[1].revents & POLLIN) {
            char drain[64];
            while (::read(wake_fds_[0], drain, sizeof drain) > 0) {
            }
            return {GetStatus::Woken, {}};
        }
        if (r == 0) return {GetStatus::Timeout, {}};
        if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[65536];
            ssize_t n = ::read(fds_.read_fd, buf, sizeof buf);
            if (n > 0) {
                read_buffer_.append(buf, static_cast<size_t>(n));
            } else if (n == 0) {
                if (auto f = frame_ready()) return {GetStatus::Message, std::move(*f)};
                return {GetStatus::Closed, {}};
            } else if (errno != EINTR && errno != EAGAIN) {
                raise_os_error(errno, "could not read from queue");
            }
        }
    }
}

}  // namespace tarvik::ipc
