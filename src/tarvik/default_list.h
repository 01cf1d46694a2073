#pragma once
// A list that grows on reading past its end, filling with its factory's items.

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "tarvik/errors.h"

namespace tarvik {

template <class T>
class defaultlist : public std::vector<T> {
public:
    using Base = std::vector<T>;
    using Factory = std::function<T()>;

    // Makes a new item; absent by default.
    Factory factory;

    defaultlist() = default;
    explicit defaultlist(Factory f) : factory(std::move(f)) {}
    defaultlist(std::initializer_list<T> items, Factory f = nullptr) : Base(items), factory(std::move(f)) {}
    explicit defaultlist(Base items, Factory f = nullptr) : Base(std::move(items)), factory(std::move(f)) {}

    // Reading at or past the end first appends factory() results until the list
    // has i + 1 items. Negative positions count from the end and never grow it.
    // Without a factory, reading past the end fails and leaves the list as it was;
    // a failing factory stops the growth, keeping the items appended before.
    T& operator[](std::ptrdiff_t i) {
        if (i < 0) return Base::operator[](from_end(i));
        const auto want = static_cast<std::size_t>(i);
        if (want >= Base::size()) {
            if (!factory) throw TypeError("defaultlist has no factory to grow with");
            while (Base::size() <= want) Base::push_back(factory());
        }
        return Base::operator[](want);
    }
    T& at(std::ptrdiff_t i) { return (*this)[i]; }

    // A const list cannot grow: reading past its end fails as for a plain list.
    const T& operator[](std::ptrdiff_t i) const {
        if (i < 0) return Base::operator[](from_end(i));
        if (static_cast<std::size_t>(i) >= Base::size()) throw IndexError("list index out of range");
        return Base::operator[](static_cast<std::size_t>(i));
    }
    const T& at(std::ptrdiff_t i) const { return (*this)[i]; }

    // Item assignment: past the end it fails as for a plain list.
    void set(std::ptrdiff_t i, T value) {
        std::size_t pos;
        if (i < 0) pos = from_end(i);
        else if (static_cast<std::size_t>(i) < Base::size()) pos = static_cast<std::size_t>(i);
        else throw IndexError("list assignment index out of range");
        Base::operator[](pos) = std::move(value);
    }

private:
    std::size_t from_end(std::ptrdiff_t i) const {
        const auto n = static_cast<std::ptrdiff_t>(Base::size());
        if (i < -n) throw IndexError("list index out of range");
        return static_cast<std::size_t>(n + i);
    }
};

}  // namespace tarvik
