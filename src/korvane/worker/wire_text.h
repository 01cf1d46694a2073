#pragma once
// Texts as they cross between the two processes (the queues' frames) and
// into the worker's journal. Paths on Linux are bytes, and a source named
// with bytes that are not UTF-8 must reach FFmpeg as it is named, so every
// text comes back byte for byte. A valid UTF-8 text is a JSON string, as it
// always was; any other is {"bytes": [...]}: its valid runs as strings and
// each other byte as its number, ["clip ", 255, 254, ".mkv"].

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvane::wire {

nlohmann::json text(std::string_view bytes);
nlohmann::json list(const std::vector<std::string>& texts);

// The bytes again; nothing when `j` is neither form.
std::optional<std::string> text_of(const nlohmann::json& j);
// Nothing when `j` is not a list of texts.
std::optional<std::vector<std::string>> list_of(const nlohmann::json& j);

// The compact JSON of a wire value; always valid UTF-8.
std::string dump(const nlohmann::json& j);

}  // namespace korvane::wire
