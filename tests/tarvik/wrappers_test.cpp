/*
 * Covers wrappers that add behaviour around a callable: refusing repeated results, locking,
 * timing, queueing, catching, retrying and logging. Most tests build options, wrap a lambda that
 * counts its calls or throws, and check the outcome, the number of calls or the text written.
 * Clocks and sleepers come in through the options, so expected times are exact. Some state
 * outlives a single wrapper, such as the results remembered per function name, the shared queue
 * and the loggers; hence the distinct names and the queue size taken before use.
 */
#include "tarvik/wrappers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <sstream>
#include <thread>

#include "support/log_capture.h"
#include "tarvik/errors.h"
#include "tarvik/log.h"

namespace tl = tarvik::logging;
using tarvik::Named;

constexpr const char* name_bar_message = "%(name)s|%(message)s";

namespace {

// Records the sleeps a wrapper asks for instead of sleeping.
struct FakeSleeper {
    // Shared, so that a copy of the sleeper still records into the list the test reads, and may
    // outlive this object.
    std::shared_ptr<std::vector<double>> sleeps = std::make_shared<std::vector<double>>();
    tarvik::Sleeper fn() const {
        auto s = sleeps;
        return [s](double seconds) { s->push_back(seconds); };
    }
};

struct StdoutCapture {
    std::ostringstream out;
    // out must be declared first, as old is initialised by swapping out's buffer into std::cout.
    // The destructor puts the old buffer back while out still exists.
    std::streambuf* old = std::cout.rdbuf(out.rdbuf());
    ~StdoutCapture() { std::cout.rdbuf(old); }
};

template <class F>
std::string failure_of(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<none>";
}

}  // namespace

TEST(Unique, RepeatedResultsAreRefused) {
    FakeSleeper sleeper;
    int calls = 0;
    // max_retries counts calls of the function within one call of the wrapper, not repeats after
    // the first: the second same() calls it four times, gets 7 again each time and gives up, for 1
    // + 4 = 5 calls in all.
    auto same = tarvik::unique(tarvik::UniqueOptions<int>{.max_retries = 4, .wait = 0.5, .sleeper = sleeper.fn()},
                               "unique_same", [&] {
                                   ++calls;
                                   return 7;
                               });
    EXPECT_EQ(same(), 7);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(failure_of([&] { same(); }), "No result was unique for function 'unique_same'");
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(*sleeper.sleeps, (std::vector<double>{0.5, 0.5, 0.5, 0.5}));  // also after the last call
}

TEST(Unique, OptionsAndSharedNames) {
    struct Case {
        std::string label;
        tarvik::UniqueOptions<int> opts;
        int expected_calls;
        std::string outcome;  // the result, or the failure text
    };
    // Each case calls the wrapper with 1, which the seed below has used up, so the result is a
    // repeat. With max_retries at 0 the function is not called at all, and alt_return, where set,
    // replaces the failure.
    std::vector<Case> cases = {
        {"no retries fails at once", {.max_retries = 0}, 0, "No result was unique for function 'unique_opts' - args: (1)"},
        {"no retries gives the alternative", {.max_retries = 0, .alt_return = -1}, 0, "-1"},
        {"custom text", {.max_retries = 2, .error_text = "{func} gave nothing new"}, 2, "unique_opts gave nothing new"},
        {"custom kind", {.max_retries = 1, .exception = tarvik::raise_as<tarvik::ValueError>()}, 1,
         "ValueError: No result was unique for function 'unique_opts' - args: (1)"},
    };
    // The name's list already holds 1.
    auto seed = tarvik::unique(tarvik::UniqueOptions<int>{}, "unique_opts", [](int v) { return v; });
    EXPECT_EQ(seed(1), 1);
    for (auto& c : cases) {
        int calls = 0;
        auto w = tarvik::unique(c.opts, "unique_opts", [&](int v) {
            ++calls;
            return v;
        });
        std::string got;
        try {
            got = std::to_string(w(1));
        } catch (const tarvik::ValueError& e) {
            got = std::string("ValueError: ") + e.what();
        } catch (const std::exception& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.outcome) << c.label;
        EXPECT_EQ(calls, c.expected_calls) << c.label;
    }
    // Another function of the same name never hands out a result of the first.
    int next = 0;
    auto other = tarvik::unique(tarvik::UniqueOptions<int>{}, "unique_opts", [&](int) { return next++; });
    EXPECT_EQ(other(0), 0);
    // The function gives 1 first, which is refused, and is called again within the same call.
    EXPECT_EQ(other(0), 2);  // 1 was handed out by the first function
    // Results of other kinds never clash.
    auto texts = tarvik::unique(tarvik::UniqueOptions<std::string>{}, "unique_opts", [] { return std::string("1"); });
    EXPECT_EQ(texts(), "1");
}

TEST(LockIt, SerialisesFunctionsSharingTheLock) {
    std::atomic<int> inside{0}, most{0};
    auto body = [&] {
        int now = ++inside;
        int prev = most.load();
        // Raises most to now unless it is already as high. A failed exchange reloads prev with the
        // current value, so the comparison is repeated against what another thread has just
        // stored.
        while (now > prev && !most.compare_exchange_weak(prev, now)) {
        }
        // Holds the body open long enough for calls to overlap if the lock did not keep them
        // apart.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        --inside;
    };
    // Without a lock in the options the wrappers share one, so a and b exclude each other although
    // wrapped separately.
    auto a = tarvik::lock_it({}, body);
    auto b = tarvik::lock_it({}, [&] { body(); });
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            if (i % 2) a();
            else b();
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(most.load(), 1);

    // A failure passes and releases the lock.
    std::mutex own;
    auto failing = tarvik::lock_it({.lock = &own}, [] { throw std::runtime_error("x"); });
    EXPECT_THROW(failing(), std::runtime_error);
    EXPECT_TRUE(own.try_lock());
    // Must be released before the next wrapper call, which takes the same mutex on this thread.
    own.unlock();
    auto value = tarvik::lock_it({.lock = &own}, [](int v) { return v + 1; });
    EXPECT_EQ(value(1), 2);
}

TEST(TimeIt, ReportsEvenWhenTheCallFails) {
    std::vector<double> times;
    double t = 10.0;
    // Each reading moves the clock on by 2.5, so a result of exactly 2.5 also shows that it is
    // read twice per call: 10.0 and 12.5. Both wrappers advance the same t.
    auto clock = [&] {
        double now = t;
        t += 2.5;
        return now;
    };
    StdoutCapture out;
    auto failing = tarvik::time_it({.append = &times, .clock = clock}, "slow", [](int) {
        throw std::runtime_error("broke");
    });
    EXPECT_THROW(failing(3), std::runtime_error);
    EXPECT_EQ(out.out.str(), "Function 'slow' took a total of 2.5 seconds - args: (3)\n");
    EXPECT_EQ(times, std::vector<double>{2.5});

    auto fine = tarvik::time_it({.message = "{func}: {seconds:.2f}s", .clock = clock}, "fine", [] { return 4; });
    EXPECT_EQ(fine(), 4);
    EXPECT_EQ(out.out.str(), "Function 'slow' took a total of 2.5 seconds - args: (3)\nfine: 2.50s\n");
}

TEST(TimeIt, LogTargets) {
    auto& named = tl::get_logger("wrapperstest.timing");
    named.set_propagate(false);
    tarvik::wrappers_log().set_propagate(false);
    kvtest::LogCapture to_named{"wrapperstest.timing", name_bar_message};
    kvtest::LogCapture to_wrappers{"tarvik.wrappers", name_bar_message};
    auto clock = [] { return 1.0; };
    StdoutCapture out;

    // A text in log names a logger, and true picks the wrappers' own. Either way nothing is
    // printed. The fixed clock makes each time 0.0.
    tarvik::time_it({.log = "wrapperstest.timing", .clock = clock}, "f", [] {})();
    tarvik::time_it({.log = true, .clock = clock}, "g", [] {})();
    // A log object is neither a text nor false: the wrappers' own log is used.
    tarvik::time_it({.log = &named, .clock = clock}, "h", [](int) {})(Named<int>{"n", 1});
    EXPECT_EQ(to_named.text(), "wrapperstest.timing|Function 'f' took a total of 0.0 seconds\n");
    EXPECT_EQ(to_wrappers.text(),
              "tarvik.wrappers|Function 'g' took a total of 0.0 seconds\n"
              "tarvik.wrappers|Function 'h' took a total of 0.0 seconds - kwargs: {'n': 1}\n");
    EXPECT_EQ(out.out.str(), "");
}

TEST(Templates, FieldsFormatsAndLookupFailures) {
    // The message is filled in when the wrapped function is called, so wrapping with an unknown
    // field succeeds and only the call fails.
    auto bad = tarvik::time_it({.message = "{func} {unknown}", .clock = [] { return 0.0; }}, "f", [] { return 1; });
    EXPECT_THROW(bad(), tarvik::LookupError);
    auto positional = tarvik::time_it({.message = "{}", .clock = [] { return 0.0; }}, "f", [] { return 1; });
    EXPECT_THROW(positional(), tarvik::LookupError);
    using F = tarvik::detail::TemplateField;
    // Doubled braces give single ones, so "{{{a}}}" is a brace, the field and a brace. ">4" pads y
    // on the left to four characters, and 0.25 at one digit gives 0.2, as an exact half goes to
    // the even digit.
    EXPECT_EQ(tarvik::detail::format_template("{{{a}}} {b:>4} {c:.1f} {c}", {{"a", F{"x"}}, {"b", F{"y"}}, {"c", F{0.25}}}),
              "{x}    y 0.2 0.25");
}

TEST(QueueIt, ResultsGoToTheQueue) {
    auto ten = tarvik::queue_it({}, [] { return 10; });
    static_assert(std::is_void_v<decltype(ten())>);
    const auto before = tarvik::wrapper_queue().size();
    ten();
    ASSERT_EQ(tarvik::wrapper_queue().size(), before + 1);
    std::optional<std::any> last;
    while (auto item = tarvik::wrapper_queue().get(false)) last = item;
    ASSERT_TRUE(last);
    EXPECT_EQ(std::any_cast<int>(*last), 10);

    tarvik::Queue own;
    auto failing = tarvik::queue_it({.queue = &own}, []() -> int { throw std::runtime_error("x"); });
    EXPECT_THROW(failing(), std::runtime_error);
    EXPECT_TRUE(own.empty());
    EXPECT_FALSE(own.get(true, 0.01));
}

TEST(CatchIt, DefaultsAndHandlers) {
    auto plain = tarvik::catch_it(tarvik::CatchItOptions<int>{}, []() -> int { throw std::runtime_error("x"); });
    EXPECT_EQ(plain(), 0);
    auto with_default =
        tarvik::catch_it(tarvik::CatchItOptions<int>{.default_ = 5}, [](int) -> int { throw std::runtime_error("x"); });
    EXPECT_EQ(with_default(1), 5);
    // Restricts what is caught: a runtime_error is not a ValueError, so it passes through and the
    // default is not used.
    auto only_value = tarvik::catch_it(
        tarvik::CatchItOptions<int>{.exceptions = tarvik::exception_kinds<tarvik::ValueError>(), .default_ = 5},
        []() -> int { throw std::runtime_error("x"); });
    EXPECT_THROW(only_value(), std::runtime_error);

    std::string seen;
    // The handler's result takes the place of the default: 2 + 3 = 5. It gets the exception, the
    // function without its wrapper and the call's arguments.
    auto handled = tarvik::catch_it(
        tarvik::CatchItOptions<int>{}, [](int a, int) -> int { throw tarvik::ValueError("bad " + std::to_string(a)); },
        [&](const std::exception& e, const auto& fn, int a, int b) {
            seen = e.what();
            EXPECT_THROW(fn(a, b), tarvik::ValueError);  // the wrapped function is handed over
            return a + b;
        });
    EXPECT_EQ(handled(2, 3), 5);
    EXPECT_EQ(seen, "bad 2");

    auto nothing = tarvik::catch_it(tarvik::CatchItOptions<void>{}, [] { throw std::runtime_error("x"); });
    EXPECT_NO_THROW(nothing());
}

TEST(RetryIt, CallsSleepsAndOutcomes) {
    enum class Behaviour { Fail, Reject, SucceedThird };
    struct Case {
        std::string label;
        int tries;
        double wait;
        Behaviour behaviour;
        bool raise = true;
        int calls;
        std::vector<double> sleeps;
        std::string outcome;
    };
    const std::string exceeded = "TarvikError: Max retries exceeded for function 'fetch' - args: (1)";
    // tries counts repeats after the first call, so 2 allows three calls and 0 still one. Sleeping
    // happens only between calls and only after a thrown failure, twice for three calls, unlike
    // unique, which also sleeps after the last.
    const std::vector<Case> cases = {
        {"always fails", 2, 0.25, Behaviour::Fail, true, 3, {0.25, 0.25}, exceeded},
        {"no wait no sleep", 2, 0, Behaviour::Fail, true, 3, {}, exceeded},
        {"zero tries", 0, 1, Behaviour::Fail, true, 1, {}, exceeded},
        {"rejected results never sleep", 2, 1, Behaviour::Reject, true, 3, {}, exceeded},
        {"recovers", 5, 1, Behaviour::SucceedThird, true, 3, {1, 1}, "result 3"},
        {"empty result", 1, 0, Behaviour::Fail, false, 2, {}, "result 0"},
    };
    for (const auto& c : cases) {
        FakeSleeper sleeper;
        int calls = 0;
        tarvik::RetryItOptions<int> opts{.tries = c.tries, .wait = c.wait, .sleeper = sleeper.fn()};
        // A handler returning false rejects a result, which counts as a failed try.
        if (c.behaviour == Behaviour::Reject) opts.handler = [](const int&) { return false; };
        // With no exception to raise, running out of tries returns a zero value, the "result 0" of
        // the last row.
        if (!c.raise) opts.raised_exception = nullptr;
        auto w = tarvik::retry_it(opts, "fetch", [&](int) {
            ++calls;
            if (c.behaviour == Behaviour::Fail || (c.behaviour == Behaviour::SucceedThird && calls < 3))
                throw std::runtime_error("flaky");
            return calls;
        });
        std::string got;
        try {
            got = "result " + std::to_string(w(1));
        } catch (const tarvik::TarvikError& e) {
            got = std::string("TarvikError: ") + e.what();
        }
        EXPECT_EQ(got, c.outcome) << c.label;
        EXPECT_EQ(calls, c.calls) << c.label;
        EXPECT_EQ(*sleeper.sleeps, c.sleeps) << c.label;
    }
}

TEST(RetryIt, CustomKindMessageAndPassingKinds) {
    int calls = 0;
    auto custom = tarvik::retry_it(
        tarvik::RetryItOptions<void>{.tries = 3,
                                     .raised_exception = tarvik::raise_as<tarvik::TimeoutError>(),
                                     .raised_message = "gave up on {func} {kwargs}"},
        "ping", [&](int) {
            ++calls;
            throw tarvik::OSError("down");
        });
    // failure_of sees only the text, so the kind is checked inside: anything but a TimeoutError is
    // swapped for another failure with a different text.
    EXPECT_EQ(failure_of([&] {
                  try {
                      custom(Named<int>{"host", 1});
                  } catch (const tarvik::TimeoutError&) {
                      throw;
                  } catch (...) {
                      throw std::logic_error("wrong kind");
                  }
              }),
              "gave up on ping {'host': 1}");
    EXPECT_EQ(calls, 4);

    calls = 0;
    auto only_os = tarvik::retry_it(
        tarvik::RetryItOptions<void>{.exceptions = tarvik::exception_kinds<tarvik::OSError>()}, "x", [&] {
            ++calls;
            throw tarvik::ValueError("not retried");
        });
    EXPECT_THROW(only_os(), tarvik::ValueError);
    EXPECT_EQ(calls, 1);
}

TEST(LogIt, LabelsArguments) {
    auto& l = tl::get_logger("wrapperstest.calls");
    l.set_propagate(false);
    kvtest::LogCapture cap{"wrapperstest.calls", name_bar_message};
    // Labels are matched to arguments by position, since C++ keeps no parameter names at run time.
    // The result is 5 characters + 1 for true = 6.
    auto save = tarvik::log_it({.logger = "wrapperstest.calls"}, "save", {"path", "overwrite"},
                               [](const std::string& path, bool overwrite) { return path.size() + overwrite; });
    EXPECT_EQ(save(std::string("a.txt"), Named<bool>{"overwrite", true}), 6u);
    // An argument past the last label is named after its position counted from 0, here arg1.
    auto extra = tarvik::log_it({.logger = l}, "sum", {"a"}, [](int a, int b) { return a + b; });
    EXPECT_EQ(extra(1, 2), 3);
    // A function that throws is still logged, and one without arguments leaves nothing after
    // "arguments ".
    auto failing = tarvik::log_it({.logger = l}, "boom", {}, [] { throw std::runtime_error("x"); });
    EXPECT_THROW(failing(), std::runtime_error);
    EXPECT_EQ(cap.text(),
              "wrapperstest.calls|Calling save with arguments path=a.txt, overwrite=True\n"
              "wrapperstest.calls|Calling sum with arguments a=1, arg1=2\n"
              "wrapperstest.calls|Calling boom with arguments \n");
}
