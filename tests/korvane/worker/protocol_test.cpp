/*
 * Checks the words the worker protocol puts on its queues: short requests read through Request,
 * and the control strings of the log queue.
 */
#include "korvane/worker/protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Protocol, ShortRequestsReadThroughTheRecord) {
    const auto priority = korvane::Request::from_list({"priority", "Below Normal"});
    EXPECT_EQ(priority.request, korvane::protocol::priority);
    // The name is the list's second element, and without one it is empty.
    EXPECT_EQ(priority.priority_name(), "Below Normal");
    const auto cancel = korvane::Request::from_list({"cancel"});
    EXPECT_EQ(cancel.request, "cancel");
    EXPECT_TRUE(cancel.priority_name().empty());
}

TEST(Protocol, ControlStringsOnTheLogQueue) {
    EXPECT_EQ(korvane::protocol::clear_window_message("video-1", "command-2"), "CLEAR_WINDOW:video-1:command-2");
    EXPECT_EQ(korvane::protocol::stop_timer, "STOP_TIMER");
}
