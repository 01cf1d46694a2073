#pragma once
// The worker loop in a thread of the test, as the first process runs it, for
// the screenshot views taken during a conversion; it ends when this "GUI"
// does. Include only from *_gui_test.cpp.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "korvane/base/paths.h"
#include "korvane/widgets/application.h"
#include "korvane/worker/conversion_worker.h"
#include "korvane/worker/message_queue.h"

namespace kvtest {

class ViewWorker : public korvane::GuiProcess {
public:
    ViewWorker() {
        std::filesystem::create_directories(korvane::logs_dir());
        thread_ = std::thread([this] {
            try {
                korvane::queue_worker(*this, work, status, log);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the worker failed: " << e.what();
            }
        });
    }
    ~ViewWorker() override {
        alive_ = false;
        thread_.join();
    }
    bool is_alive() override { return alive_; }
    void wait() override {}

    // The application's three queues are the worker's.
    void serve(korvane::KorvaneApp& app) {
        app.korvane.worker_queue = work;
        app.korvane.status_queue = status;
        app.korvane.log_queue = log;
    }

    std::shared_ptr<korvane::MessageQueue> work = korvane::MessageQueue::create();
    std::shared_ptr<korvane::MessageQueue> status = korvane::MessageQueue::create();
    std::shared_ptr<korvane::MessageQueue> log = korvane::MessageQueue::create();

private:
    std::atomic<bool> alive_{true};
    std::thread thread_;
};

}  // namespace kvtest
