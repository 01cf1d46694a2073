/*
 * Serves canned replies from a table that tests fill by path while the server runs. The server's
 * handler calls answer(), which counts the request, copies the route and writes the reply. One
 * mutex guards the routes, the counts and the closing flag.
 */
#include "support/loopback_site.h"

#include <chrono>

namespace kvtest {

LoopbackSite::LoopbackSite() {
    server_ = std::make_unique<tarvik::ThreadedServer>(
        "127.0.0.1", 0, true, [this](const tarvik::HttpRequest& request, tarvik::HttpResponse& out) {
            answer(request, out);
        });
}

LoopbackSite::~LoopbackSite() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so a slow reply cannot miss it between testing the flag and going
        // to sleep.
        closing_ = true;
    }
    closing_cv_.notify_all();
    // Comes after the wake-up, so a delayed reply ends early instead of sitting out its seconds.
    server_.reset();
}

std::string LoopbackSite::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_->port()) + path;
}

void LoopbackSite::body(const std::string& path, std::string content, std::string type) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[path] = {.code = 200, .content = std::move(content), .type = std::move(type)};
}

void LoopbackSite::status(const std::string& path, int code) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[path] = {.code = code, .content = "status " + std::to_string(code), .type = "text/plain"};
}

void LoopbackSite::slow(const std::string& path, double seconds, std::string content) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[path] = {.code = 200, .content = std::move(content), .type = "application/json", .delay = seconds};
}

int LoopbackSite::requests(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = requests_.find(path);
    return it == requests_.end() ? 0 : it->second;
}

void LoopbackSite::answer(const tarvik::HttpRequest& request, tarvik::HttpResponse& out) {
    Route route;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Counted before the lookup, so a path that gets a 404 counts too.
        ++requests_[request.target];
        auto it = routes_.find(request.target);
        if (it == routes_.end()) {
            lock.unlock();
            out.send_error(404);
            return;
        }
        // A copy, so the reply is written without the lock.
        route = it->second;
        if (route.delay > 0)
            closing_cv_.wait_for(lock, std::chrono::duration<double>(route.delay), [this] { return closing_; });
        // A site that is closing sends nothing, even when the delay was cut short.
        if (closing_) return;
    }
    out.send_response(route.code);
    out.send_header("Content-Type", route.type);
    out.send_header("Content-Length", std::to_string(route.content.size()));
    out.end_headers();
    if (request.method != "HEAD") out.write(route.content);
}

}  // namespace kvtest
