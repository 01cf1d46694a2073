#pragma once
// TEMPORARY stand-in for the translation lookup `korvane::t` (korvane/language.h).
// Everything in this branch that shows or logs a translated text calls
// `language_seam::t`; once the real lookup is merged, include "korvane/language.h"
// instead of this header, call `t` directly and delete language_seam.{h,cpp}.

#include <string>
#include <string_view>

namespace korvane::language_seam {

std::string t(std::string_view text);

}  // namespace korvane::language_seam
