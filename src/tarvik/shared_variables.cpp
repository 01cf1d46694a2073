#include "tarvik/shared_variables.h"

#include <fmt/format.h>

namespace tarvik {

const std::string& version_string() {
    // The C++ run time the program was built against: the compiler's own version.
#if defined(__clang__)
    static const std::string v = fmt::format("{}.{}.{}", __clang_major__, __clang_minor__, __clang_patchlevel__);
#elif defined(__GNUC__)
    static const std::string v = fmt::format("{}.{}.{}", __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
#else
    static const std::string v = "0.0.0";
#endif
    return v;
}

}  // namespace tarvik
