// TEMPORARY: identity translation until korvane/language.h is merged (see language_seam.h).
#include "korvane/language_seam.h"

namespace korvane::language_seam {

std::string t(std::string_view text) { return std::string(text); }

}  // namespace korvane::language_seam
