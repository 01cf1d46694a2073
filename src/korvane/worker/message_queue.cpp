/*
 * Turns lists and single texts into JSON frames for a pipe queue, and received frames back into
 * messages. The put functions encode through the wire helpers before the pipe gets anything, and
 * get() sorts what arrives by its JSON shape: an array is a list, a string or a bytes object is a
 * text. A frame carries no other mark of its kind, so both ends must keep to the same wire form.
 */
#include "korvane/worker/message_queue.h"

#include <nlohmann/json.hpp>

#include "korvane/worker/wire_text.h"
#include "tarvik/errors.h"

namespace korvane {

using nlohmann::json;

std::shared_ptr<MessageQueue> MessageQueue::create() {
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<MessageQueue>(new MessageQueue(tarvik::ipc::PipeQueue::create()));
}

std::shared_ptr<MessageQueue> MessageQueue::adopt(const tarvik::ipc::QueueFds& fds) {
    return std::shared_ptr<MessageQueue>(new MessageQueue(tarvik::ipc::PipeQueue::adopt(fds)));
}

void MessageQueue::put(const std::vector<std::string>& list) { pipe_->put(wire::dump(wire::list(list))); }

void MessageQueue::put(std::string_view text) { pipe_->put(wire::dump(wire::text(text))); }

void MessageQueue::put_all(const std::vector<std::string>& texts) {
    std::vector<std::string> frames;
    frames.reserve(texts.size());
    for (const auto& text : texts) frames.push_back(wire::dump(wire::text(text)));
    pipe_->put_all(std::move(frames));
}

QueueMessage MessageQueue::get(std::optional<std::chrono::milliseconds> timeout) {
    auto got = pipe_->get(timeout);
    QueueMessage m;
    switch (got.status) {
        case tarvik::ipc::GetStatus::Timeout: m.kind = QueueMessage::Kind::Timeout; return m;
        case tarvik::ipc::GetStatus::Closed: m.kind = QueueMessage::Kind::Closed; return m;
        case tarvik::ipc::GetStatus::Woken: m.kind = QueueMessage::Kind::Woken; return m;
        case tarvik::ipc::GetStatus::Message: break;
    }
    // With exceptions off, broken JSON gives a discarded value, which is neither an array nor a
    // text and so reaches the DecodeError at the end.
    const json j = json::parse(got.data, nullptr, false);
    if (j.is_array()) {
        auto list = wire::list_of(j);
        if (!list) throw tarvik::DecodeError("queue message is not a list of texts: " + got.data);
        m.kind = QueueMessage::Kind::List;
        m.list = std::move(*list);
        return m;
    }
    if (auto text = wire::text_of(j)) {
        m.kind = QueueMessage::Kind::Text;
        m.text = std::move(*text);
        return m;
    }
    throw tarvik::DecodeError("queue message is neither a text nor a list of texts: " + got.data);
}

}  // namespace korvane
