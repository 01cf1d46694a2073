#include "tarvik/ipc.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <sstream>

#include "tarvik/errors.h"
#include "tarvik/subprocess.h"

namespace tarvik::ipc {

namespace {

constexpr uint32_t max_frame = 256u * 1024u * 1024u;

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

}  // namespace

std::string QueueFds::to_string() const {
    std::ostringstream s;
    s << read_fd << ',' << write_fd << ',' << lock_read_fd << ',' << lock_write_fd;
    return s.str();
}

QueueFds QueueFds::from_string(const std::string& text) {
    QueueFds f;
    std::istringstream s(text);
    char c1 = 0, c2 = 0, c3 = 0;
    if (!(s >> f.read_fd >> c1 >> f.write_fd >> c2 >> f.lock_read_fd >> c3 >> f.lock_write_fd) || c1 != ',' ||
        c2 != ',' || c3 != ',')
        throw ValueError("not a queue descriptor list: " + text);
    return f;
}

std::shared_ptr<PipeQueue> PipeQueue::create() {
    // A reader that went away must show up as EPIPE on write, not end the process.
    subprocess::ignore_sigpipe();
    std::shared_ptr<PipeQueue> q(new PipeQueue());
    int data[2], lock[2];
    if (::pipe2(data, O_CLOEXEC) != 0) raise_os_error(errno, "could not create a queue pipe");
    if (::pipe2(lock, O_CLOEXEC) != 0) {
        int err = errno;
        ::close(data[0]);
        ::close(data[1]);
        raise_os_error(err, "could not create a queue pipe");
    }
    const char token = 1;
    if (::write(lock[1], &token, 1) != 1) raise_os_error(errno, "could not prime the queue lock");
    q->fds_ = QueueFds{data[0], data[1], lock[0], lock[1]};
    if (::pipe2(q->wake_fds_, O_CLOEXEC | O_NONBLOCK) != 0) raise_os_error(errno, "could not create a wake pipe");
    return q;
}

std::shared_ptr<PipeQueue> PipeQueue::adopt(const QueueFds& fds) {
    // A reader that went away must show up as EPIPE on write, not end the process.
    subprocess::ignore_sigpipe();
    std::shared_ptr<PipeQueue> q(new PipeQueue());
    q->fds_ = fds;
    for (int fd : fds.all())
        if (fd >= 0) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    if (::pipe2(q->wake_fds_, O_CLOEXEC | O_NONBLOCK) != 0) raise_os_error(errno, "could not create a wake pipe");
    return q;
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
    close_fd(fds_.read_fd);
    close_fd(fds_.write_fd);
    close_fd(fds_.lock_read_fd);
    close_fd(fds_.lock_write_fd);
    close_fd(wake_fds_[0]);
    close_fd(wake_fds_[1]);
}

void PipeQueue::start_feeder() {
    if (!feeder_.joinable()) feeder_ = std::thread([this] { feeder_loop(); });
}

void PipeQueue::put(std::string frame) {
    std::lock_guard lock(mutex_);
    if (fds_.write_fd < 0) throw ValueError("queue is closed for writing");
    if (broken_) return;  // the reader is gone; nothing can arrive any more
    pending_.push_back(std::move(frame));
    start_feeder();
    cv_.notify_one();
}

void PipeQueue::feeder_loop() {
    std::unique_lock lock(mutex_);
    while (true) {
        cv_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
        if (pending_.empty() && stopping_) return;
        std::string frame = std::move(pending_.front());
        pending_.pop_front();
        ++in_flight_;
        lock.unlock();
        bool ok = write_frame(frame);
        lock.lock();
        --in_flight_;
        if (!ok) {
            broken_ = true;
            pending_.clear();
        }
        if (pending_.empty() && in_flight_ == 0) flushed_cv_.notify_all();
    }
}

bool PipeQueue::write_frame(const std::string& frame) {
    if (frame.size() > max_frame) return true;  // refused silently: the reader would refuse it too
    const uint32_t n = static_cast<uint32_t>(frame.size());
    std::string buf;
    buf.reserve(frame.size() + 4);
    buf += static_cast<char>((n >> 24) & 0xff);
    buf += static_cast<char>((n >> 16) & 0xff);
    buf += static_cast<char>((n >> 8) & 0xff);
    buf += static_cast<char>(n & 0xff);
    buf += frame;

    // Take the writers' token; a writer that died holding it must not block us forever.
    bool have_token = false;
    if (fds_.lock_read_fd >= 0) {
        pollfd p{fds_.lock_read_fd, POLLIN, 0};
        for (int waited = 0; waited < 2000 && !have_token;) {
            int r = ::poll(&p, 1, 100);
            if (r > 0) {
                char t;
                ssize_t got = ::read(fds_.lock_read_fd, &t, 1);
                have_token = got == 1;
                if (got == 0) break;
            } else if (r == 0) {
                waited += 100;
            } else if (errno != EINTR) {
                break;
            }
        }
    }
    bool ok = write_all(fds_.write_fd, buf.data(), buf.size());
    if (have_token) {
        const char token = 1;
        write_all(fds_.lock_write_fd, &token, 1);
    }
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
    auto frame_ready = [&]() -> std::optional<std::string> {
        if (read_buffer_.size() < 4) return std::nullopt;
        const auto* b = reinterpret_cast<const unsigned char*>(read_buffer_.data());
        uint32_t n = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
        if (n > max_frame) throw DecodeError("corrupt frame on queue");
        if (read_buffer_.size() < 4 + size_t(n)) return std::nullopt;
        std::string out = read_buffer_.substr(4, n);
        read_buffer_.erase(0, 4 + size_t(n));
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
