/*
 * Sends messages through a MessageQueue and reads them back, then checks the records that travel
 * as its lists. A put of a list or a text must return from get in the same order and with the same
 * Kind, while wake, a timeout and a damaged frame each have an outcome of their own. Request and
 * Response turn to and from plain string lists by position, so the order of their fields is part
 * of the protocol.
 */
#include "korvane/worker/message_queue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "korvane/worker/conversion_worker.h"
#include "tarvik/errors.h"

using korvane::MessageQueue;
using Kind = korvane::QueueMessage::Kind;
using namespace std::chrono_literals;

namespace {
// Writes straight to the pipe end, past put, so that get meets payloads put would not produce. A
// failed ASSERT here leaves only this helper, not the test that called it.
void write_raw_frame(const MessageQueue& q, const std::string& payload) {
    std::string frame(4, '\0');
    const uint32_t n = static_cast<uint32_t>(payload.size());
    // The length goes first as four bytes, highest byte first: the 8 bytes of "not json" give 0,
    // 0, 0, 8. It counts the payload alone, not these four bytes.
    for (int i = 0; i < 4; ++i) frame[i] = static_cast<char>((n >> (8 * (3 - i))) & 0xff);
    frame += payload;
    ASSERT_EQ(::write(q.fds().write_fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
}
}  // namespace

TEST(MessageQueue, ListsAndTextsKeepTheirKindAndOrder) {
    auto q = MessageQueue::create();
    // The same word goes in as a one-element list and then as a text, so only the Kind tells the
    // two messages apart.
    q->put({"exit"});
    q->put("exit");
    q->put(std::vector<std::string>{"execute", "v", "c", "ffmpeg -i \"a b\"", "/w", "Ünïcode"});
    q->put(std::vector<std::string>{});
    q->put("");
    q->put("bad \xff byte");
    q->put(std::vector<std::string>{"execute", "v", "c", "ffmpeg -i \"/v/clip \xff\xfe.mkv\"", "/w\x80", "clip \xff"});

    auto m = q->get(1s);
    ASSERT_EQ(m.kind, Kind::List);
    EXPECT_EQ(m.list, std::vector<std::string>{"exit"});
    m = q->get(1s);
    ASSERT_EQ(m.kind, Kind::Text);
    EXPECT_EQ(m.text, "exit");
    m = q->get(1s);
    ASSERT_EQ(m.kind, Kind::List);
    EXPECT_EQ(korvane::Request::from_list(m.list).log_name, "Ünïcode");
    EXPECT_EQ(korvane::Request::from_list(m.list).command, "ffmpeg -i \"a b\"");
    m = q->get(1s);
    ASSERT_EQ(m.kind, Kind::List);
    EXPECT_TRUE(m.list.empty());
    m = q->get(1s);
    ASSERT_EQ(m.kind, Kind::Text);
    EXPECT_EQ(m.text, "");
    m = q->get(1s);
    ASSERT_EQ(m.kind, Kind::Text);
    EXPECT_EQ(m.text, "bad \xff byte");  // byte for byte: a path need not be UTF-8
    m = q->get(1s);
    ASSERT_EQ(m.kind, Kind::List);
    EXPECT_EQ(m.list, (std::vector<std::string>{"execute", "v", "c", "ffmpeg -i \"/v/clip \xff\xfe.mkv\"", "/w\x80",
                                                "clip \xff"}));
    // All seven messages have been taken by now, and an empty queue reports a Timeout instead of
    // throwing.
    EXPECT_EQ(q->get(20ms).kind, Kind::Timeout);
}

TEST(MessageQueue, WakeAndMalformedFrames) {
    auto q = MessageQueue::create();
    q->wake();
    EXPECT_EQ(q->get(1s).kind, Kind::Woken);

    write_raw_frame(*q, "{\"not\": \"a list\"}");
    write_raw_frame(*q, "[\"text\", 3]");
    write_raw_frame(*q, "not json");
    write_raw_frame(*q, "[\"text\", {\"bytes\": [256]}]");
    q->put({"after"});
    // Each bad frame must be consumed whole before get throws. If bytes of one stayed behind, the
    // next length would be read from the wrong place and the "after" list would never arrive
    // intact.
    for (int i = 0; i < 4; ++i) EXPECT_THROW(q->get(1s), tarvik::DecodeError);
    auto m = q->get(1s);
    ASSERT_EQ(m.kind, Kind::List);
    EXPECT_EQ(m.list, std::vector<std::string>{"after"});
}

TEST(WorkerProtocol, RecordsKeepTheirFieldOrder) {
    korvane::Request r{"execute", "v", "c", "cmd", "/w", "name"};
    EXPECT_EQ(r.to_list(), (std::vector<std::string>{"execute", "v", "c", "cmd", "/w", "name"}));
    // A list shorter than the record is accepted, and the fields it does not reach stay empty.
    auto partial = korvane::Request::from_list({"execute", "v"});
    EXPECT_EQ(partial.video_uuid, "v");
    EXPECT_EQ(partial.command_uuid, "");
    EXPECT_EQ(partial.log_name, "");

    auto reply = korvane::Response::from_list({"complete", "v", "c"});
    EXPECT_EQ(reply.status, "complete");
    EXPECT_EQ(reply.video_uuid, "v");
    EXPECT_EQ(reply.command_uuid, "c");
    // With no error_lines the list has three elements, not four with an empty last one.
    EXPECT_EQ(reply.to_list(), (std::vector<std::string>{"complete", "v", "c"}));
    // An error may say why in a fourth element, which a reader of three does not miss.
    const korvane::Response failed{"error", "v", "c", "Conversion failed!"};
    EXPECT_EQ(failed.to_list(), (std::vector<std::string>{"error", "v", "c", "Conversion failed!"}));
    EXPECT_EQ(korvane::Response::from_list(failed.to_list()).error_lines, "Conversion failed!");
    EXPECT_EQ(reply.error_lines, "");
    EXPECT_EQ(korvane::Response::from_list({"exit"}).status, "exit");
    EXPECT_EQ(korvane::Response{"exit"}.to_list(), std::vector<std::string>{"exit"});
}
