/*
 * Converts requests and replies to and from lists in which position alone gives an element its
 * meaning, so each to_list and its from_list must keep the same order.
 */
#include "korvane/worker/protocol.h"

namespace korvane {

namespace {

// A short list such as {"cancel"} thus reads as a request with five empty fields instead of being
// indexed past its end.
std::string element(const std::vector<std::string>& list, size_t i) { return i < list.size() ? list[i] : std::string(); }

}  // namespace

std::string protocol::clear_window_message(std::string_view video_uuid, std::string_view command_uuid) {
    std::string out(clear_window);
    out += video_uuid;
    out += ':';
    out += command_uuid;
    return out;
}

std::vector<std::string> Request::to_list() const {
    return {request, video_uuid, command_uuid, command, work_dir, log_name};
}

Request Request::from_list(const std::vector<std::string>& list) {
    return {element(list, 0), element(list, 1), element(list, 2),
            element(list, 3), element(list, 4), element(list, 5)};
}

std::vector<std::string> Response::to_list() const {
    // The short form would lose an identifier, so an "exit" that has one takes a longer form.
    if (status == protocol::exit && video_uuid.empty() && command_uuid.empty()) return {status};
    if (!error_lines.empty()) return {status, video_uuid, command_uuid, error_lines};
    return {status, video_uuid, command_uuid};
}

Response Response::from_list(const std::vector<std::string>& list) {
    return {element(list, 0), element(list, 1), element(list, 2), element(list, 3)};
}

}  // namespace korvane
