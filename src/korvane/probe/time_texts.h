#pragma once
// Time texts as the tools and the status view write them, read as seconds,
// and durations written back as "H:MM:SS".

#include <any>
#include <chrono>
#include <string>
#include <string_view>

namespace korvane {

// "90", "2:03", "1:01:01", "0:01.05" ... as seconds. Bad pieces are logged and
// read as described in the implementation; never throws.
double time_to_number(std::string_view text);

namespace detail {
std::string timedelta_text(std::chrono::microseconds d);
}

// "H:MM:SS" with the fraction of a second cut off, prefixed by "N day(s), "
// for a day or more (negative durations read as whole days back plus a
// positive rest, like a calendar difference).
template <class Rep, class Period>
std::string timedelta_to_str(std::chrono::duration<Rep, Period> d) {
    return detail::timedelta_text(std::chrono::floor<std::chrono::microseconds>(d));
}

// The same for a value of unknown kind: a held std::chrono duration is shown,
// anything else (empty included) logs a warning and gives "N/A".
std::string timedelta_to_str(const std::any& value);

}  // namespace korvane
