#pragma once
// Jobs that only run tools and keep what they said, run a few at a time: the
// lines a test hands to FFmpeg do not depend on each other, and each start of
// FFmpeg costs a good part of a second. The checks come afterwards, in the
// test's own thread, so a failure keeps its trace.

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kvtest {

// Runs every job, at most `at_once` together, and returns when all have ended;
// the first exception a job threw is thrown again then. A job must not touch
// the environment, a widget or a test assertion.
inline void side_by_side(const std::vector<std::function<void()>>& jobs, unsigned at_once = 4) {
    std::atomic<std::size_t> next{0};
    std::exception_ptr failed;
    std::mutex m;
    const auto work = [&] {
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            try {
                jobs[i]();
            } catch (...) {
                std::lock_guard lock(m);
                if (!failed) failed = std::current_exception();
            }
        }
    };
    const std::size_t threads = std::min<std::size_t>(std::max(1u, at_once), jobs.size());
    std::vector<std::thread> pool;
    for (std::size_t i = 1; i < threads; ++i) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
    if (failed) std::rethrow_exception(failed);
}

}  // namespace kvtest
