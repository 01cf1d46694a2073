#pragma once
// QThread::wait() orders all that a thread's run did before what its waiter
// does next, but Qt is not built for ThreadSanitizer, so the sanitizer cannot
// see that order and reports every later free or reuse of what the run
// touched. Each run marks its end on this atomic and each waiter reads it
// after waiting: the same order, told in a form the sanitizer follows, so a
// thread object or queue that goes while its run still uses it is reported.
// Outside the sanitizer it costs one atomic store and load per thread.

#include <atomic>

namespace korvane {

class RunEnd {
public:
    // Held for the whole of run(): its destruction is the run's last act.
    class Mark {
    public:
        explicit Mark(RunEnd& end) : end_(end) {}
        ~Mark() { end_.ended_.store(true, std::memory_order_release); }
        Mark(const Mark&) = delete;
        Mark& operator=(const Mark&) = delete;

    private:
        RunEnd& end_;
    };

    // After QThread::wait(), or once the thread is known to have finished.
    void joined() const { (void)ended_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> ended_{false};
};

}  // namespace korvane
