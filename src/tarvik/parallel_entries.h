#pragma once
// Work on each entry of a long list spread over the machine's cores, for
// lists whose entries each take long enough to be worth a thread's start.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace tarvik {

// Whether this thread is running an entry's work. One flag for every kind
// of work: a static of the template would be one per kind, and a nested
// call with work of another kind would start threads of its own.
inline bool& inside_entry_work() {
    static thread_local bool inside = false;
    return inside;
}

// work(i) for every i below n, the calling thread among the workers. What an
// entry throws is kept, and the first failure in entry order is passed on,
// as a loop in order would have met it (later entries have run regardless).
// Called again from inside an entry's work, it runs on that thread alone.
template <class Work>
void for_each_entry(std::size_t n, const Work& work) {
    std::vector<std::exception_ptr> failures(n);
    std::atomic<std::size_t> next{0};
    auto run = [&] {
        bool& inside = inside_entry_work();  // this thread's own
        const bool was = inside;
        inside = true;
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < n;) {
            try {
                work(i);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
        inside = was;
    };
    const auto cores = static_cast<std::size_t>(std::max(1u, std::thread::hardware_concurrency()));
    const std::size_t threads = inside_entry_work() ? 1 : std::min<std::size_t>({n, cores, 8});
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t) {
        try {
            pool.emplace_back(run);
        } catch (const std::system_error&) {
            break;  // fewer threads; the entries are shared out all the same
        }
    }
    run();
    for (auto& thread : pool) thread.join();
    for (const auto& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

// Empties `entries`, freeing them on several threads.
template <class T>
void release_entries(std::vector<T>& entries) {
    for_each_entry(entries.size(), [&](std::size_t i) { T().swap(entries[i]); });
    entries.clear();
}

}  // namespace tarvik
