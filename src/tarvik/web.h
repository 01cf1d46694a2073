#pragma once
// Web helpers: a one-call download to a file or to memory, a small HTTP server
// on a background thread, and host-name lookups. Messages go to "tarvik.web".

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tarvik/errors.h"

namespace tarvik {

// ---- download -------------------------------------------------------------

// A failure to reach or read a URL.
struct URLError : OSError {
    using OSError::OSError;
};
// An HTTP error status ("HTTP Error 404: Not Found").
struct HTTPError : URLError {
    HTTPError(int code, std::string reason);
    int code;
    std::string reason;
};

struct DownloadOptions {
    bool save_to_file = true;
    std::filesystem::path save_dir = ".";
    std::optional<std::string> filename;  // absent: from the URL's last "/" piece
    std::size_t block_size = 64000;
    bool overwrite = false;
    bool quiet = false;  // log nothing but "File {0} already exists"
    // Time limit of the whole transfer, connecting included; none: no limit.
    // Running past it fails with TimeoutError.
    std::optional<std::chrono::milliseconds> timeout;
    // Called after each received block with the bytes received so far and the
    // size the server announced (none when it named none). Returning false
    // stops the transfer: nothing is kept and the result is `cancelled`.
    std::function<bool(std::uint64_t received, std::optional<std::uint64_t> size)> progress;
};

struct DownloadResult {
    bool ok = false;                  // false: the target existed and `overwrite` was off, or cancelled
    bool cancelled = false;           // `progress` stopped the transfer
    std::filesystem::path path;       // the saved file (absolute), when saving
    std::optional<std::string> body;  // the body's bytes, when not saving
    explicit operator bool() const { return ok; }
};

// Downloads `url` (HTTP GET; also HTTPS, FTP and file URLs). The body goes to a
// temporary file beside the target, streamed in blocks of `block_size`, and is
// renamed to the target only when complete; a failed download leaves nothing
// under either name. A URL without a scheme fails with ValueError, an unknown
// scheme, a network failure or an HTTP error status with URLError/HTTPError.
// A stopped transfer leaves nothing behind either.
DownloadResult download(const std::string& url, const DownloadOptions& options = {});

namespace detail {
// "(4882.8 KB)", "(20.0 MB)": the size text of the "Downloading" line.
std::string download_size_text(std::uint64_t content_length);
}  // namespace detail

// ---- ThreadedServer -------------------------------------------------------

struct HttpRequest {
    std::string method;
    std::string target;   // as sent: path, query and all
    std::string version;  // "HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string client_address;
    // The first header of that name (case-insensitive).
    std::optional<std::string> header(std::string_view name) const;
};

// Writes one response on the request's connection, which closes after it
// (HTTP/1.0). Headers are collected until `end_headers`.
class HttpResponse {
public:
    explicit HttpResponse(int fd) : fd_(fd) {}
    void send_response(int code, std::string_view reason = {});
    void send_header(std::string_view name, std::string_view value);
    void end_headers();
    // Body bytes; a lost connection raises OSError.
    void write(std::string_view data);
    // A complete error response with a small HTML body (none for HEAD).
    void send_error(int code, std::string_view message = {}, bool head_only = false);
    bool started() const { return started_; }
    int status() const { return status_; }

private:
    void send_all(std::string_view data);
    int fd_;
    std::string pending_;
    bool started_ = false;
    int status_ = 0;
};

using RequestHandler = std::function<void(const HttpRequest&, HttpResponse&)>;

// Answers GET and HEAD with files below `directory` (absent: the current folder
// at the time of each request), a folder with a generated listing (or its
// index.html). Nothing outside the folder is served: ".." parts, and paths that
// leave it through links, get 404.
RequestHandler static_file_handler(std::optional<std::filesystem::path> directory = std::nullopt);

// An HTTP server bound by the constructor and served on one background thread,
// one request at a time.
class ThreadedServer {
public:
    // `name` "" binds every interface; `port` 0 picks a free port (see port()).
    // A failure to bind raises OSError here, before any thread exists.
    explicit ThreadedServer(std::string name = "127.0.0.1", int port = 8080, bool auto_start = true,
                            RequestHandler handler = static_file_handler());
    ~ThreadedServer();
    ThreadedServer(const ThreadedServer&) = delete;
    ThreadedServer& operator=(const ThreadedServer&) = delete;

    // Starts the serving thread (TarvikError when already serving).
    void start();
    // Ends serving and waits for the serving thread; the server stays bound, so
    // `start` may serve again. Does nothing when not serving.
    void stop();

    const std::string& name() const { return name_; }
    int port() const { return port_; }
    bool serving() const { return thread_.joinable(); }

private:
    void serve();
    void handle_connection(int fd, const std::string& client);
    std::string name_;
    int port_;
    RequestHandler handler_;
    int listen_fd_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// ---- lookups --------------------------------------------------------------

// The distinct addresses of host name `url` (IPv4, or IPv6 with `ipv6`), in no
// particular order; empty (and "Could not resolve hostname" logged) when the
// resolver fails.
std::vector<std::string> url_to_ips(const std::string& url, std::optional<int> port = std::nullopt,
                                    bool ipv6 = false, int connect_type = SOCK_STREAM, int proto = IPPROTO_TCP,
                                    int flags = 0);

// One IPv4 address of host name `url`; absent (and "Could not determine IP"
// logged) when the resolver fails.
std::optional<std::string> url_to_ip(const std::string& url);

// The primary host name of the address; absent (and "Could not resolve
// hostname" logged) when there is none.
std::optional<std::string> ip_to_url(const std::string& ip_addr);

}  // namespace tarvik
