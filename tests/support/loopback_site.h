#pragma once
// A small HTTP site on 127.0.0.1 for tests of the network features: each path
// answers with a fixed body, an error status, or a reply that keeps the client
// waiting. Built on tarvik's server, which serves one request at a time.

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "tarvik/web.h"

namespace kvtest {

class LoopbackSite {
public:
    LoopbackSite();
    ~LoopbackSite();
    LoopbackSite(const LoopbackSite&) = delete;
    LoopbackSite& operator=(const LoopbackSite&) = delete;

    // "http://127.0.0.1:<port>" + path.
    std::string url(const std::string& path) const;

    // A 200 reply with the body (and its length).
    void body(const std::string& path, std::string content, std::string type = "application/octet-stream");
    // A reply with the status and a short body.
    void status(const std::string& path, int code);
    // Waits `seconds` (or until the site closes) before answering with the body.
    void slow(const std::string& path, double seconds, std::string content);
    // The number of requests the path has had.
    int requests(const std::string& path) const;

private:
    struct Route {
        int code = 200;
        std::string content;
        std::string type;
        double delay = 0;
    };
    void answer(const tarvik::HttpRequest& request, tarvik::HttpResponse& out);

    mutable std::mutex mutex_;
    std::condition_variable closing_cv_;
    bool closing_ = false;
    std::map<std::string, Route> routes_;
    std::map<std::string, int> requests_;
    std::unique_ptr<tarvik::ThreadedServer> server_;
};

}  // namespace kvtest
