#pragma once
// Tessel: a nested record of named values (maps, lists, texts, numbers, flags)
// that carries probe results, stored configuration and queue data. It is a
// thin wrapper over an ordered JSON map; nested maps and lists are read as
// ordered_json values. Its YAML and file forms are in storage/tessel_files.h.

#include <stdexcept>
#include <string>
#include <string_view>

#include "korvane/models/ordered_json.h"

namespace korvane {

// An input that could not be read into a Tessel (missing file, bad YAML or JSON,
// a top level that is not a map).
struct TesselError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Tessel {
public:
    using json_type = nlohmann::ordered_json;

    Tessel() : value_(json_type::object()) {}
    // From a map (null gives an empty map); anything else is a TesselError.
    // With `missing_as_empty`, a name that is not there reads as the empty text.
    Tessel(json_type value, bool missing_as_empty = false);

    static Tessel from_json(std::string_view text, bool missing_as_empty = false);
    std::string to_json(int indent = -1) const;

    // Read by name: a missing name is a tarvik::KeyError, unless the Tessel
    // was built with missing_as_empty.
    const json_type& operator[](std::string_view name) const;
    const json_type& attr(std::string_view name) const { return (*this)[name]; }
    // The same for changing a value in place; a missing name is still a KeyError.
    json_type& operator[](std::string_view name);
    // Assignment of a new name (or a new value for a name there).
    Tessel& set(std::string_view name, json_type value);

    // The value, or `fallback` when the name is missing.
    json_type get(std::string_view name, json_type fallback = nullptr) const;
    template <class T>
    T get(std::string_view name, T fallback) const {
        auto it = value_.find(name);
        return it == value_.end() ? fallback : it->template get<T>();
    }
    bool contains(std::string_view name) const { return value_.contains(name); }

    std::size_t size() const { return value_.size(); }
    bool empty() const { return value_.empty(); }
    // Iteration over names and values: `for (auto& [name, v] : t.items())`.
    auto items() const { return value_.items(); }
    auto items() { return value_.items(); }
    auto begin() const { return value_.begin(); }
    auto end() const { return value_.end(); }

    const json_type& json() const { return value_; }
    json_type& json() { return value_; }
    bool missing_as_empty() const { return missing_as_empty_; }

    friend bool operator==(const Tessel& a, const Tessel& b) { return a.value_ == b.value_; }

private:
    json_type value_;
    bool missing_as_empty_ = false;
};

}  // namespace korvane
