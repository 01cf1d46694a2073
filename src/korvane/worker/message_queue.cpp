#include "korvane/worker/message_queue.h"

#include <nlohmann/json.hpp>

#include "tarvik/errors.h"

namespace korvane {

namespace {

using nlohmann::json;

std::string encode(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

std::shared_ptr<MessageQueue> MessageQueue::create() {
    return std::shared_ptr<MessageQueue>(new MessageQueue(tarvik::ipc::PipeQueue::create()));
}

std::shared_ptr<MessageQueue> MessageQueue::adopt(const tarvik::ipc::QueueFds& fds) {
    return std::shared_ptr<MessageQueue>(new MessageQueue(tarvik::ipc::PipeQueue::adopt(fds)));
}

void MessageQueue::put(const std::vector<std::string>& list) { pipe_->put(encode(json(list))); }

void MessageQueue::put(std::string_view text) { pipe_->put(encode(json(std::string(text)))); }

void MessageQueue::put_all(const std::vector<std::string>& texts) {
    std::vector<std::string> frames;
    frames.reserve(texts.size());
    for (const auto& text : texts) frames.push_back(encode(json(text)));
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
    json j = json::parse(got.data, nullptr, false);
    if (j.is_string()) {
        m.kind = QueueMessage::Kind::Text;
        m.text = j.get<std::string>();
        return m;
    }
    if (j.is_array()) {
        m.kind = QueueMessage::Kind::List;
        for (const auto& item : j) {
            if (!item.is_string()) throw tarvik::DecodeError("queue message is not a list of texts: " + got.data);
            m.list.push_back(item.get<std::string>());
        }
        return m;
    }
    throw tarvik::DecodeError("queue message is neither a text nor a list of texts: " + got.data);
}

}  // namespace korvane
