/*
 * Serves HTTP/1.0 responses from one background thread, by default with files below a folder. The
 * thread waits on the listening socket and on a pipe, accepts a connection, reads and parses the
 * request head, calls the handler and closes the connection. The handler answers through
 * HttpResponse, which gathers headers in a buffer and sends them in one go before the body.
 * Writing a byte to the pipe, together with the stopping flag, is how stop interrupts the waits.
 * An exception from a request is logged in the serving loop and ends that request only.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include <fmt/format.h>

#include "tarvik/file_operations_paths.h"
#include "tarvik/log.h"
#include "tarvik/shared_variables.h"
#include "tarvik/string_manipulation_text.h"
#include "tarvik/web.h"
#include "tarvik/web_log.h"

namespace tarvik {

namespace fs = std::filesystem;

namespace {

// Checked before each read of up to 4096 bytes, so the buffer can pass this limit by one read at
// most.
constexpr std::size_t max_request_head = 64 * 1024;
// Limits the reading of a whole request head, and in seconds also each blocked send.
constexpr int request_read_ms = 10000;

// An unlisted code gives an empty reason, and the status line then ends after the number and a
// space.
std::string_view reason_for(int code) {
    switch (code) {
        case 200: return "OK";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 304: return "Not Modified";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 413: return "Request Entity Too Large";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        default: return "";
    }
}

std::string http_date(std::time_t t) {
    // gmtime_r fills a local struct, so no static buffer is shared with other threads.
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return buf;
}

// Quotes are escaped too, because the result is also placed inside a quoted link attribute.
std::string html_escape(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#x27;"; break;
            default: out += c;
        }
    }
    return out;
}

// Reads bytes as unsigned, which isalnum requires. "a b" becomes "a%20b", and a "?" in a file name
// becomes "%3F" so it does not start a query. The slash stays, as folder links end in one.
std::string percent_encode(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') out += static_cast<char>(c);
        else out += fmt::format("%{:02X}", c);
    }
    return out;
}

std::optional<std::string> percent_decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Both digits must lie inside s. "%41" becomes "A", while "100%" and "%4" are copied as
        // they stand.
        if (s[i] == '%' && i + 2 < s.size() + 0 && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    // A zero byte would end the path early in the C calls that take it, so they would open another
    // name than the one checked.
    if (out.find('\0') != std::string::npos) return std::nullopt;
    return out;
}

std::string content_type(const fs::path& p) {
    static const std::pair<std::string_view, std::string_view> types[] = {
        {".html", "text/html"},       {".htm", "text/html"},          {".txt", "text/plain"},
        {".log", "text/plain"},       {".css", "text/css"},           {".js", "text/javascript"},
        {".json", "application/json"}, {".xml", "application/xml"},   {".png", "image/png"},
        {".jpg", "image/jpeg"},       {".jpeg", "image/jpeg"},        {".gif", "image/gif"},
        {".svg", "image/svg+xml"},    {".zip", "application/zip"},    {".gz", "application/gzip"},
        {".tar", "application/x-tar"}, {".xz", "application/x-xz"},   {".bz2", "application/x-bzip2"},
        {".mp4", "video/mp4"},        {".mkv", "video/x-matroska"},   {".webm", "video/webm"},
    };
    // Only the last extension counts, without regard to case: "a.tar.gz" is looked up as ".gz".
    const std::string ext = text::lower_ascii(p.extension().string());
    for (const auto& [e, t] : types)
        if (ext == e) return std::string(t);
    return "application/octet-stream";
}

// Builds the whole page before sending anything, so its length is known and a failed read of the
// folder can still be answered with 404.
void serve_listing(const fs::path& folder, const std::string& url_path, bool head, HttpResponse& out) {
    std::vector<std::pair<std::string, std::string>> entries;  // shown name, link
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::string shown = name, link = name;
        // A separate error code, so an entry that cannot be examined, such as a broken link, does
        // not end the listing.
        std::error_code e2;
        // is_directory follows links, so a link to a folder is shown as "name/@" and linked as
        // "name/".
        if (it->is_directory(e2)) {
            shown += "/";
            link += "/";
        }
        if (it->is_symlink(e2)) shown += "@";
        entries.emplace_back(shown, link);
    }
    if (ec) {
        out.send_error(404, "No permission to list directory", head);
        return;
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return text::lower_ascii(a.first) < text::lower_ascii(b.first); });
    const std::string title = "Directory listing for " + html_escape(url_path);
    std::string body = "<!DOCTYPE HTML>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
                       "</title>\n</head>\n<body>\n<h1>" + title + "</h1>\n<hr>\n<ul>\n";
    // The link is percent-encoded for the URL and then escaped for HTML; the shown name needs only
    // the escaping.
    for (const auto& [shown, link] : entries)
        body += "<li><a href=\"" + html_escape(percent_encode(link)) + "\">" + html_escape(shown) + "</a></li>\n";
    body += "</ul>\n<hr>\n</body>\n</html>\n";
    out.send_response(200);
    out.send_header("Content-type", "text/html; charset=utf-8");
    out.send_header("Content-Length", std::to_string(body.size()));
    out.end_headers();
    if (!head) out.write(body);
}

// Sends one regular file, or only its headers for HEAD. Anything else, such as a device or a file
// that cannot be opened, gets 404.
void serve_file(const fs::path& file, bool head, HttpResponse& out) {
    // O_NONBLOCK keeps the open of a named pipe from hanging the serving thread. The type and size
    // are then read from this descriptor, so they describe the file that is sent and not one
    // swapped in under the same name.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        out.send_error(404, "File not found", head);
        return;
    }
    // write throws when the client goes away, so the descriptor is closed by a destructor. It is
    // declared after the check, which closes by itself.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    out.send_response(200);
    out.send_header("Content-type", content_type(file));
    out.send_header("Content-Length", std::to_string(st.st_size));
    out.send_header("Last-Modified", http_date(st.st_mtime));
    out.end_headers();
    if (head) return;
    char buf[65536];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.write(std::string_view(buf, static_cast<std::size_t>(n)));
    }
}

}  // namespace

// ---- request and response ---------------------------------------------------

std::optional<std::string> HttpRequest::header(std::string_view name) const {
    // Lowers the wanted name once and each stored name as it is compared. The value is returned as
    // a copy.
    const std::string want = text::lower_ascii(name);
    for (const auto& [k, v] : headers)
        if (text::lower_ascii(k) == want) return v;
    return std::nullopt;
}

// send may take only part of the data, so the rest is offered again until nothing is left.
void HttpResponse::send_all(std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a closed connection into an error code instead of a signal that could
        // end the process. A send that runs into the socket's time limit also ends up in the throw
        // below.
        ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) raise_os_error(errno ? errno : EPIPE, "the connection was lost");
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Starts a new header block, replacing any that has not been sent. Nothing goes out until
// end_headers.
void HttpResponse::send_response(int code, std::string_view reason) {
    status_ = code;
    // Set when the response is begun, not when it is sent; handle_connection reads it to decide
    // whether a 500 can still be given.
    started_ = true;
    pending_ = fmt::format("HTTP/1.0 {} {}\r\n", code, reason.empty() ? reason_for(code) : reason);
    pending_ += fmt::format("Server: tarvik/{}\r\n", tarvik_version);
    pending_ += "Date: " + http_date(std::time(nullptr)) + "\r\n";
}

void HttpResponse::send_header(std::string_view name, std::string_view value) {
    pending_ += fmt::format("{}: {}\r\n", name, value);
}

void HttpResponse::end_headers() {
    pending_ += "\r\n";
    send_all(pending_);
    pending_.clear();
}

void HttpResponse::write(std::string_view data) {
    // Pending text means the headers are still open, so a handler that forgets end_headers still
    // gets the blank line before its body.
    if (!pending_.empty()) end_headers();
    send_all(data);
}

void HttpResponse::send_error(int code, std::string_view message, bool head_only) {
    const std::string_view reason = reason_for(code);
    // The message may quote the request, so it is escaped and goes into the body only; the status
    // line takes the fixed reason.
    const std::string text = html_escape(message.empty() ? reason : message);
    const std::string body = fmt::format(
        "<!DOCTYPE HTML>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Error response</title>\n"
        "</head>\n<body>\n<h1>Error response</h1>\n<p>Error code: {}</p>\n<p>Message: {}.</p>\n</body>\n</html>\n",
        code, text);
    send_response(code, reason);
    send_header("Connection", "close");
    send_header("Content-Type", "text/html;charset=utf-8");
    // HEAD gets the length the body would have, although the body is not sent.
    send_header("Content-Length", std::to_string(body.size()));
    end_headers();
    if (!head_only) send_all(body);
}

// ---- the static-file handler ------------------------------------------------

RequestHandler static_file_handler(std::optional<fs::path> directory) {
    // The folder is captured by value and resolved on each call, so a relative or absent one
    // follows the current folder of the process.
    return [directory](const HttpRequest& request, HttpResponse& out) {
        const bool head = request.method == "HEAD";
        if (request.method != "GET" && !head) {
            out.send_error(501, fmt::format("Unsupported method ('{}')", request.method));
            return;
        }
        std::string_view target = request.target;
        // An absolute-form target ("http://host/path") names the same path.
        if (auto scheme = target.find("://"); scheme != std::string_view::npos && target.front() != '/') {
            auto slash = target.find('/', scheme + 3);
            target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
        }
        const auto cut = target.find_first_of("?#");
        const std::string_view raw_path = target.substr(0, cut);
        // Decoded after the query is cut off, so "%3F" in a file name is not taken for the start
        // of a query.
        const auto decoded = percent_decode(raw_path);
        if (!decoded) {
            out.send_error(400, "Bad request path", head);
            return;
        }
        std::error_code ec;
        // Links in the root are resolved too, because it is compared below with paths whose links
        // are resolved. A folder that does not exist gives 404.
        const fs::path root = fs::canonical(directory ? *directory : fs::current_path(ec), ec);
        if (ec) {
            out.send_error(404, "File not found", head);
            return;
        }
        // Empty and "." parts (also the leading "/" of "//etc") are dropped; any ".." is refused.
        fs::path candidate = root;
        std::size_t start = 0;
        // Splitting works on decoded text, so "%2e%2e" is seen as "..". "/a//b" gives an empty
        // part, "a", another empty part and "b". When the last part has been taken, start is one
        // past the size and the loop ends.
        while (start <= decoded->size()) {
            auto end = decoded->find('/', start);
            if (end == std::string::npos) end = decoded->size();
            const std::string part = decoded->substr(start, end - start);
            if (part == "..") {
                out.send_error(404, "File not found", head);
                return;
            }
            // The part holds no slash, so it cannot be an absolute path, which would replace the
            // root.
            if (!part.empty() && part != ".") candidate /= part;
            start = end + 1;
        }
        // canonical fails for a missing path and follows links, so the test below sees where the
        // path really ends.
        const fs::path real = fs::canonical(candidate, ec);
        if (ec || !path_within(real, root)) {
            out.send_error(404, "File not found", head);
            return;
        }
        if (fs::is_directory(real, ec)) {
            // Without the trailing slash a browser would resolve the link "a.txt" on page "/docs"
            // to "/a.txt" rather than "/docs/a.txt".
            if (raw_path.empty() || raw_path.back() != '/') {
                out.send_response(301);
                // Uses the path as sent, still encoded, and puts the query back: "/docs?x=1" leads
                // to "/docs/?x=1".
                std::string location = std::string(raw_path) + "/";
                if (cut != std::string_view::npos) location += target.substr(cut);
                out.send_header("Location", location);
                out.send_header("Content-Length", "0");
                out.end_headers();
                return;
            }
            for (const char* index : {"index.html", "index.htm"}) {
                // Resolved and tested like the request path, so an index page that links outside
                // the root is passed over.
                const fs::path page = fs::canonical(real / index, ec);
                if (!ec && path_within(page, root) && fs::is_regular_file(page, ec)) {
                    serve_file(page, head, out);
                    return;
                }
            }
            serve_listing(real, *decoded, head, out);
            return;
        }
        serve_file(real, head, out);
    };
}

// ---- the server -------------------------------------------------------------

ThreadedServer::ThreadedServer(std::string name, int port, bool auto_start, RequestHandler handler)
    : name_(std::move(name)), port_(port), handler_(handler ? std::move(handler) : static_file_handler()) {
    // Resolves the name, binds the first address that works, reads back the port and creates the
    // pipe. The thread starts last, when all members it uses are set.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    // With a null host, AI_PASSIVE gives the wildcard address, here the IPv4 one.
    if (name_.empty()) hints.ai_family = AF_INET;
    const int rc = ::getaddrinfo(name_.empty() ? nullptr : name_.c_str(), service.c_str(), &hints, &found);
    if (rc != 0) throw OSError(fmt::format("[Errno {}] {}", rc, ::gai_strerror(rc)));
    int err = 0;
    // err keeps the latest failure, which is reported only if no address could be bound.
    for (addrinfo* a = found; a; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            err = errno;
            continue;
        }
        // SO_REUSEADDR lets a restarted server bind its port while old connections are still
        // winding down.
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 16) == 0) {
            listen_fd_ = fd;
            break;
        }
        err = errno;
        ::close(fd);
    }
    ::freeaddrinfo(found);
    if (listen_fd_ < 0) raise_os_error(err, fmt::format("[Errno {}] {}", err, std::strerror(err)));
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    // With port 0 the system has chosen a number, and this is where port() gets it. The value
    // arrives in network byte order.
    if (::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&bound), &len) == 0) {
        if (bound.ss_family == AF_INET) port_ = ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        else if (bound.ss_family == AF_INET6) port_ = ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
    }
    // Non-blocking, so the loop in stop that empties the pipe ends when nothing is left instead of
    // waiting.
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        // The destructor does not run when the constructor throws, so the listening socket is
        // closed here by hand.
        err = errno;
        ::close(listen_fd_);
        raise_os_error(err, "could not create a pipe");
    }
    if (auto_start) start();
}

ThreadedServer::~ThreadedServer() {
    // Must come first: the thread polls these descriptors, and a closed number could be given to
    // another file.
    stop();
    ::close(listen_fd_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void ThreadedServer::start() {
    // A joinable thread is what counts as serving. This holds even if serve has returned after an
    // error, so stop is needed before another start.
    if (thread_.joinable()) throw TarvikError("the server is already serving");
    // Cleared before the thread exists, or serve would find the old value and return at once.
    stopping_ = false;
    thread_ = std::thread([this] { serve(); });
}

// Waits for a running handler to return. It must not be called from a handler, since the serving
// thread would then be joining itself.
void ThreadedServer::stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    const char c = 1;
    // The serving thread never reads this byte, so it stays visible to the poll in
    // handle_connection as well as to the one in serve.
    ssize_t ignored = ::write(wake_[1], &c, 1);
    (void)ignored;
    thread_.join();
    char buf[64];
    // Emptied only after the join; a byte left behind would end the next serve at its first poll.
    while (::read(wake_[0], buf, sizeof buf) > 0) {
    }
}

void ThreadedServer::serve() {
    logging::set_thread_name(fmt::format("ThreadedServer-{}", port_));
    while (!stopping_) {
        pollfd p[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        int r = ::poll(p, 2, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            detail::web_log().error(fmt::format("Server stopped: {}", std::strerror(errno)));
            return;
        }
        // The pipe is looked at before the socket, so a stop wins over a connection that is
        // waiting.
        if (p[1].revents || stopping_) break;
        if (!(p[0].revents & POLLIN)) continue;
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        int fd = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
        // A failed accept concerns one connection only, so serving goes on.
        if (fd < 0) continue;
        // A client that stops reading must not hold the serving thread (and `stop`) for ever.
        timeval send_limit{request_read_ms / 1000, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit);
        // Stays "?" if the address cannot be turned into text. The numeric form avoids a name
        // lookup for each request.
        char host[NI_MAXHOST] = "?";
        ::getnameinfo(reinterpret_cast<sockaddr*>(&peer), len, host, sizeof host, nullptr, 0, NI_NUMERICHOST);
        try {
            handle_connection(fd, host);
        } catch (...) {
            // Nothing may leave the serving thread: the request is abandoned.
            detail::web_log().exception(fmt::format("Request from {} failed", host));
        }
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    }
}

void ThreadedServer::handle_connection(int fd, const std::string& client) {
    std::string head;
    // One deadline for the whole head: a client that sends a byte now and then does not gain more
    // time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(request_read_ms);
    HttpResponse out(fd);
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (head.size() > max_request_head) {
            out.send_error(413);
            return;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;  // a client that sends nothing is dropped
        // Watching the pipe here lets stop interrupt a request whose head is still arriving.
        pollfd p[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        int r = ::poll(p, 2, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0 || p[1].revents) return;
        char buf[4096];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        // May also take in body bytes after the blank line. The header loop stops at that line, so
        // they are not used.
        head.append(buf, static_cast<std::size_t>(n));
    }
    HttpRequest request;
    request.client_address = client;
    const auto line_end = head.find("\r\n");
    const std::string line = head.substr(0, line_end);
    const auto s1 = line.find(' ');
    // "GET /a HTTP/1.1" has its spaces at 3 and 6, giving "GET", "/a" and "HTTP/1.1". A line with
    // only one space gets 400.
    const auto s2 = s1 == std::string::npos ? std::string::npos : line.find(' ', s1 + 1);
    if (s1 == std::string::npos || s2 == std::string::npos) {
        out.send_error(400, fmt::format("Bad request syntax ({})", line));
        return;
    }
    request.method = line.substr(0, s1);
    request.target = line.substr(s1 + 1, s2 - s1 - 1);
    request.version = line.substr(s2 + 1);
    std::size_t pos = line_end + 2;
    while (pos < head.size()) {
        const auto end = head.find("\r\n", pos);
        // An end equal to pos is the blank line that closes the head.
        if (end == std::string::npos || end == pos) break;
        const std::string h = head.substr(pos, end - pos);
        const auto colon = h.find(':');
        // A line without a colon is skipped. Blanks before the value are removed, those after it
        // are kept.
        if (colon != std::string::npos) {
            std::string value = h.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(0, 1);
            request.headers.emplace_back(h.substr(0, colon), value);
        }
        pos = end + 2;
    }
    try {
        handler_(request, out);
    } catch (...) {
        // Once a response has begun, a second status line would corrupt it, so only an untouched
        // one becomes a 500. The exception goes on to serve, which logs it.
        if (!out.started()) out.send_error(500);
        throw;
    }
    out.write({});  // headers a handler started but did not end
    detail::web_log().debug(fmt::format("{} \"{}\" {}", client, line, out.status()));
}

}  // namespace tarvik
