#pragma once
// Emptying a list of rows or windows, closing each on the way.

#include <type_traits>

namespace korvane {

namespace detail {
template <class T>
concept closable_object = requires(T& t) { t.close(); };
template <class T>
concept closable_pointer = requires(T& t) { t->close(); };
}  // namespace detail

// Empties the list from the last item to the first. With `close`, each item's
// close operation runs before it is removed (items without one are just removed).
template <class List>
void clear_list(List& list, bool close = false) {
    using Item = std::remove_cvref_t<decltype(list.back())>;
    while (!list.empty()) {
        if (close) {
            auto& item = list.back();
            if constexpr (detail::closable_pointer<Item>) {
                if (item) item->close();
            } else if constexpr (detail::closable_object<Item>) {
                item.close();
            }
        }
        list.pop_back();
    }
}

}  // namespace korvane
