/*
 * Guards the rule that a Tessel's value is a JSON map: both the constructor and the JSON reader
 * pass through one check, and the name lookups rely on it.
 */
#include "korvane/models/tessel.h"

#include "tarvik/errors.h"

namespace korvane {

namespace {

const Tessel::json_type& empty_text() {
    // One static value, because the const operator[] returns a reference that must outlive the
    // call.
    static const Tessel::json_type empty = "";
    return empty;
}

}  // namespace

Tessel::Tessel(json_type value, bool missing_as_empty) : value_(std::move(value)), missing_as_empty_(missing_as_empty) {
    if (value_.is_null()) value_ = json_type::object();
    if (!value_.is_object()) throw TesselError("A Tessel holds a map, not " + std::string(value_.type_name()));
}

Tessel Tessel::from_json(std::string_view text, bool missing_as_empty) {
    json_type parsed;
    try {
        // The text "null" parses and becomes an empty map, while "[1]" parses but is then refused
        // by the constructor.
        parsed = json_type::parse(text);
    } catch (const json_type::exception& e) {
        throw TesselError(std::string("Invalid JSON: ") + e.what());
    }
    return Tessel(std::move(parsed), missing_as_empty);
}

std::string Tessel::to_json(int indent) const { return value_.dump(indent); }

const Tessel::json_type& Tessel::operator[](std::string_view name) const {
    auto it = value_.find(name);
    if (it != value_.end()) return *it;
    if (missing_as_empty_) return empty_text();
    throw tarvik::KeyError(std::string(name));
}

Tessel::json_type& Tessel::operator[](std::string_view name) {
    auto it = value_.find(name);
    if (it != value_.end()) return *it;
    // Raised even with missing_as_empty, since handing out the shared empty text here would let a
    // caller change it for every Tessel.
    throw tarvik::KeyError(std::string(name));
}

Tessel& Tessel::set(std::string_view name, json_type value) {
    auto it = value_.find(name);
    if (it != value_.end()) *it = std::move(value);
    else value_[std::string(name)] = std::move(value);
    return *this;
}

Tessel::json_type Tessel::get(std::string_view name, json_type fallback) const {
    auto it = value_.find(name);
    return it == value_.end() ? std::move(fallback) : *it;
}

}  // namespace korvane
