/*
 * One test on the ISO 639 table decides both which names the list offers and which lookups
 * succeed, so a language kept out of the list is refused by name and by code too.
 */
#include "korvane/widgets/common/language_list.h"

#include <algorithm>

#include "korvane/models/iso639.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

namespace {

bool listed(const iso639::Language& language) { return !language.part1().empty() && !language.part2b().empty(); }

}  // namespace

const std::vector<std::string>& language_list() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& language : iso639::languages())
            if (listed(language)) out.emplace_back(language.name());
        std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
            return tarvik::text::lower_ascii(a) < tarvik::text::lower_ascii(b);
        });
        // Drops only neighbours that are equal byte for byte, hence after the sort; names
        // differing in case alone both stay.
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }();
    return names;
}

std::optional<std::string> language_list_name(std::string_view code) {
    const iso639::Language* language = iso639::find(code);
    if (!language || !listed(*language)) return std::nullopt;
    return std::string(language->name());
}

std::string language_list_code(std::string_view code_or_name) {
    const iso639::Language* language = iso639::find(code_or_name);
    if (!language || !listed(*language)) return {};
    return std::string(language->part2b());
}

}  // namespace korvane
