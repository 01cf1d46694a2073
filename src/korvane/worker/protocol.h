#pragma once
// The worker protocol's words: work requests from the GUI, status replies
// back, and the control strings among the output lines on the log queue;
// and the records the two ends read them into.

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

namespace protocol {

// Work requests (the first element of the list).
inline constexpr std::string_view execute = "execute";
inline constexpr std::string_view cancel = "cancel";
inline constexpr std::string_view pause_encode = "pause encode";
inline constexpr std::string_view resume_encode = "resume encode";
inline constexpr std::string_view priority = "priority";  // followed by a priority name
// The queue's own switches: the worker accepts them and does nothing.
inline constexpr std::string_view pause = "pause";
inline constexpr std::string_view resume = "resume";
inline constexpr std::string_view ignore_error = "ignore error";
inline constexpr std::string_view stop_on_error = "stop on error";

// Status replies.
inline constexpr std::string_view complete = "complete";
inline constexpr std::string_view error = "error";
inline constexpr std::string_view cancelled = "cancelled";
inline constexpr std::string_view exit = "exit";  // alone, when the worker is interrupted while waiting

// Control strings on the log queue.
inline constexpr std::string_view clear_window = "CLEAR_WINDOW:";  // + video id + ":" + command id
inline constexpr std::string_view stop_timer = "STOP_TIMER";

// "CLEAR_WINDOW:" + the video's identifier + ":" + the command's, sent before a command starts.
std::string clear_window_message(std::string_view video_uuid, std::string_view command_uuid);

}  // namespace protocol

// A work request. "execute" fills every field, in this fixed order; the
// other requests are short lists whose first element is the request word.
struct Request {
    std::string request;
    std::string video_uuid;
    std::string command_uuid;
    std::string command;
    std::string work_dir;
    std::string log_name;

    // The priority name of a "priority" request, its second element.
    const std::string& priority_name() const { return video_uuid; }

    std::vector<std::string> to_list() const;
    // Missing elements stay empty.
    static Request from_list(const std::vector<std::string>& list);
};

// A status reply: "complete", "error" or "cancelled" with the identifiers of the
// last "execute"; or the one-element reply "exit". An "error" may carry a
// fourth element, the failed command's last error lines ("\n" between them);
// a reader that takes only the first three reads it as before.
struct Response {
    std::string status;
    std::string video_uuid;
    std::string command_uuid;
    std::string error_lines;

    std::vector<std::string> to_list() const;
    static Response from_list(const std::vector<std::string>& list);
};

}  // namespace korvane
