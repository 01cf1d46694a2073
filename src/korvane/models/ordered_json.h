#pragma once
// The JSON value every record, Tessel and stored file uses. Its code (the
// value's members, the parser for texts, the writer and its number printing)
// is compiled once, in ordered_json.cpp; every other unit only declares it,
// so no object carries its own copy.

#include <string>

#include <nlohmann/json.hpp>

namespace korvane {

using ordered_json = nlohmann::ordered_json;

}  // namespace korvane

extern template class nlohmann::basic_json<nlohmann::ordered_map>;
extern template class nlohmann::detail::serializer<nlohmann::ordered_json>;
// The input forms parse() is given here: a text (or a view, or a literal) and a std::string.
extern template class nlohmann::detail::lexer<nlohmann::ordered_json,
                                              nlohmann::detail::iterator_input_adapter<const char*>>;
extern template class nlohmann::detail::lexer<
    nlohmann::ordered_json, nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;
extern template class nlohmann::detail::parser<nlohmann::ordered_json,
                                               nlohmann::detail::iterator_input_adapter<const char*>>;
extern template class nlohmann::detail::parser<
    nlohmann::ordered_json, nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;
