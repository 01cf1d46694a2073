#pragma once
// One-instance classes and a scope that ignores chosen failure kinds.

#include <exception>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace tarvik {

// The one-instance rule. The first Singleton::instance<T>(args...) builds T with
// those arguments and registers it; every later call returns that instance and
// ignores its arguments. One registry serves every class; a subclass is a type
// of its own and so has its own entry. An instance is never replaced.
class Singleton {
public:
    template <class T, class... A>
    static T& instance(A&&... args) {
        std::lock_guard lock(mutex());
        auto& reg = registry();
        auto it = reg.find(std::type_index(typeid(T)));
        if (it != reg.end()) return *std::static_pointer_cast<T>(it->second);
        // Built under the lock, which is re-entrant so a constructor may reach other singletons.
        auto made = std::make_shared<T>(std::forward<A>(args)...);
        T& ref = *made;
        reg.emplace(std::type_index(typeid(T)), std::move(made));
        return ref;
    }

private:
    static std::unordered_map<std::type_index, std::shared_ptr<void>>& registry() {
        static std::unordered_map<std::type_index, std::shared_ptr<void>> r;
        return r;
    }
    static std::recursive_mutex& mutex() {
        static std::recursive_mutex m;
        return m;
    }
};

namespace detail {
template <class E>
bool is_kind(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}
}  // namespace detail

// Runs `body`; a failure of one of the kinds E ends it quietly (the rest of the
// body is skipped); other failures pass. With no kinds, nothing is caught.
template <class... E, class F>
void ignored(F&& body) {
    if constexpr (sizeof...(E) == 0) {
        std::forward<F>(body)();
    } else {
        try {
            std::forward<F>(body)();
        } catch (...) {
            const std::exception_ptr e = std::current_exception();
            if (!(detail::is_kind<E>(e) || ...)) throw;
        }
    }
}

}  // namespace tarvik
