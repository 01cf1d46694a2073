#pragma once
// The inter-process queues of the worker protocol: work requests and status
// replies travel as lists of texts, log lines as single texts. Each message is
// one UTF-8 JSON frame on a tarvik pipe queue; its texts keep every byte,
// valid UTF-8 or not (wire_text.h).

#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvik/ipc.h"

namespace korvane {

struct QueueMessage {
    enum class Kind {
        List,     // `list` holds the message
        Text,     // `text` holds the message
        Timeout,  // nothing came in time
        Closed,   // every writer is gone and nothing is left
        Woken,    // wake() was called
    };
    Kind kind = Kind::Timeout;
    std::vector<std::string> list;
    std::string text;

    bool is_list() const { return kind == Kind::List; }
    bool is_text() const { return kind == Kind::Text; }
};

class MessageQueue {
public:
    // A new queue; share it with a child process by inheriting fds().all().
    static std::shared_ptr<MessageQueue> create();
    // A queue over descriptors handed down by the process that created it.
    static std::shared_ptr<MessageQueue> adopt(const tarvik::ipc::QueueFds& fds);

    const tarvik::ipc::QueueFds& fds() const { return pipe_->fds(); }

    // Never block.
    // put({"exit"}) sends a one-element list; put("exit") sends a text.
    void put(const std::vector<std::string>& list);
    void put(std::initializer_list<std::string> list) { put(std::vector<std::string>(list)); }
    void put(std::string_view text);
    // Several texts, each its own message, in one step.
    void put_all(const std::vector<std::string>& texts);

    // Waits up to `timeout` (forever when absent). A frame that is neither a
    // list of texts nor a text raises tarvik::DecodeError; the queue stays usable.
    QueueMessage get(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // Makes a waiting (or the next) get() return Woken. Safe from any thread.
    void wake() { pipe_->wake(); }

    // Waits until everything put so far has left this process.
    bool flush(std::chrono::milliseconds timeout = std::chrono::seconds(5)) { return pipe_->flush(timeout); }
    void close_writer() { pipe_->close_writer(); }
    void close_reader() { pipe_->close_reader(); }

private:
    explicit MessageQueue(std::shared_ptr<tarvik::ipc::PipeQueue> pipe) : pipe_(std::move(pipe)) {}
    std::shared_ptr<tarvik::ipc::PipeQueue> pipe_;
};

}  // namespace korvane
