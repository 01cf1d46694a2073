#pragma once
// A single-pass sequence whose items are made one at a time, as the caller asks.

#include <functional>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace tarvik {

template <class T>
class LazySequence {
public:
    using value_type = T;
    // Returns the next item, or nothing at the end.
    using Next = std::function<std::optional<T>()>;

    explicit LazySequence(Next next) : next_(std::move(next)) {}

    // The next item; nothing once the sequence is exhausted (and ever after).
    std::optional<T> next() {
        if (done_) return std::nullopt;
        auto v = next_();
        if (!v) done_ = true;
        return v;
    }

    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        iterator() = default;
        explicit iterator(LazySequence* seq) : seq_(seq) { ++*this; }
        const T& operator*() const { return *current_; }
        const T* operator->() const { return &*current_; }
        iterator& operator++() {
            current_ = seq_->next();
            return *this;
        }
        void operator++(int) { ++*this; }
        friend bool operator==(const iterator& it, std::default_sentinel_t) { return !it.current_; }

    private:
        LazySequence* seq_ = nullptr;
        std::optional<T> current_;
    };

    iterator begin() { return iterator(this); }
    std::default_sentinel_t end() { return {}; }

    // Drains the rest of the sequence into a list.
    std::vector<T> to_vector() {
        std::vector<T> out;
        while (auto v = next()) out.push_back(std::move(*v));
        return out;
    }

private:
    Next next_;
    bool done_ = false;
};

}  // namespace tarvik
