#pragma once
// The direct reader of the block form the writer writes (yaml_block_writer.h),
// which reads a large file (the queue) without building a YAML node tree.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "korvane/storage/yaml_bridge.h"

namespace korvane::yaml_detail {

// Gathers a map's entries in the order they come, for both readers. A key met again keeps its
// first place and takes the later value, as ordered_json's operator[] does;
// that operator searches every key before, which makes a large map quadratic,
// so past a few keys a repeat is found through an index instead.
class MapBuilder {
public:
    void set(std::string key, ordered_json value) {
        auto& items = entries();
        if (items.size() < indexed_from) {
            for (auto& item : items) {
                if (item.first == key) {
                    item.second = std::move(value);
                    return;
                }
            }
            items.emplace_back(std::move(key), std::move(value));
            if (items.size() == indexed_from)
                for (std::size_t i = 0; i < items.size(); ++i) index_.emplace(items[i].first, i);
            return;
        }
        const auto [at, added] = index_.try_emplace(key, items.size());
        if (added) items.emplace_back(std::move(key), std::move(value));
        else items[at->second].second = std::move(value);
    }

    ordered_json take() {
        index_.clear();
        return std::move(map_);
    }

private:
    // A short search costs less than hashing: records are maps of a few dozen keys at most.
    static constexpr std::size_t indexed_from = 32;

    ordered_json::object_t::Container& entries() { return map_.get_ref<ordered_json::object_t&>(); }

    ordered_json map_ = ordered_json::object();
    std::unordered_map<std::string, std::size_t> index_;
};

// read_block_form, with each entry of the list under the top-level key
// `taken_key` handed to `taker` as it is read and left null in the value.
std::optional<ordered_json> read_block_taking(std::string_view text, std::size_t most_entries, const ListTaker& taker,
                                              std::string_view taken_key);

}  // namespace korvane::yaml_detail
