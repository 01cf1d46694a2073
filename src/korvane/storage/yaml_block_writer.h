#pragma once
// The block form the bridge writes: maps and lists one entry per line,
// indented by two, a list's map entries starting on the dash line, empty ones
// as [] and {}. The block reader reads this form back without a YAML tree.

#include <cstddef>
#include <string>
#include <string_view>

#include "korvane/storage/yaml_bridge.h"

namespace korvane::yaml_detail {

// How deep a value may nest, for the readers and the writer alike.
constexpr int max_depth = 512;

// Lists this near the top of a document with at least this many entries (the
// queue's videos) are read and written an entry per task, on several threads.
constexpr int parallel_depth = 1;
constexpr std::size_t parallel_entries = 32;

// Keys longer than this are written in the explicit "? key" form, as readers
// refuse implicit keys past 1024 characters.
constexpr std::size_t longest_implicit_key = 1000;

class BlockWriter {
public:
    std::string out;

    // The cursor is at column `col`, where the node starts.
    void node(const ordered_json& v, int col, int depth);

private:
    void scalar(const ordered_json& v);
    void text(std::string_view s);
};

}  // namespace korvane::yaml_detail
