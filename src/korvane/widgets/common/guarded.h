#pragma once
// Runs the body of a Qt slot or thread: a failure is written to the GUI log
// ("Exception in '<what>': <error>", with its trace) and the action is
// abandoned, so no exception ever leaves the slot.

#include <fmt/format.h>

#include <exception>
#include <string_view>

#include "tarvik/log.h"

namespace korvane {

template <class F>
void guarded(std::string_view what, F&& f) noexcept {
    try {
        f();
    } catch (const std::exception& e) {
        tarvik::logging::get_logger("korvane").exception(fmt::format("Exception in '{}': {}", what, e.what()));
    } catch (...) {
        tarvik::logging::get_logger("korvane").error(fmt::format("Exception in '{}'", what));
    }
}

}  // namespace korvane
