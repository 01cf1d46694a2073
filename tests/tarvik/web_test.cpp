/*
 * Runs the downloader and the threaded HTTP server against each other over the loopback interface.
 * The fixture builds a small folder tree, makes part of it the current folder and starts a server
 * there, whose handler answers a few paths in awkward ways and passes the rest to the static file
 * handler. Tests then call download, or write a request by hand to a socket, and check the reply,
 * the files left on disk and the text logged. The last tests need no fixture: they cover bad URLs,
 * the server's start and stop, and address lookups.
 */
#include "tarvik/web.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "support/log_capture.h"
#include "support/test_support.h"
#include "tarvik/errors.h"
#include "tarvik_test_helpers.h"

namespace fs = std::filesystem;
using kvtest::read_file;
using kvtest::TempDir;
using kvtest::write_file;

namespace {

// answered stays false, and the other fields empty, when the connection fails or no complete head
// arrives in time.
struct RawResponse {
    int status = 0;
    std::string head;
    std::string body;
    bool answered = false;
};

// Sends one request exactly as written (no URL clean-up) to 127.0.0.1.
RawResponse raw_get(int port, const std::string& target, int wait_ms = 5000, const std::string& method = "GET") {
    RawResponse r;
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return r;
    }
    const std::string req = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    std::string all;
    // Reads until the server closes the connection, as no length is looked at. Against a server
    // that kept it open, the call would return the same data only after a further wait_ms.
    while (true) {
        pollfd p{fd, POLLIN, 0};
        // wait_ms limits each wait for data, not the whole call. Time running out and an error
        // both end the loop, and what has arrived is kept.
        if (::poll(&p, 1, wait_ms) <= 0) break;
        char buf[4096];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        all.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    const auto end = all.find("\r\n\r\n");
    if (end == std::string::npos) return r;
    r.answered = true;
    r.head = all.substr(0, end);
    r.body = all.substr(end + 4);
    // The code is the three characters after the first space: in "HTTP/1.0 404 Not Found" they
    // start at index 9.
    r.status = std::stoi(r.head.substr(r.head.find(' ') + 1, 3));
    return r;
}

std::string url(const tarvik::ThreadedServer& s, const std::string& path) {
    return fmt::format("http://127.0.0.1:{}{}", s.port(), path);
}

// Sorted because directory iteration has no set order. Hidden entries count too, so a leftover
// temporary file shows up in a comparison.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Test handlers: a body without a length, a body cut off early, and a counter of requests.
tarvik::RequestHandler test_handler(std::atomic<int>& requests) {
    return [&requests](const tarvik::HttpRequest& req, tarvik::HttpResponse& out) {
        ++requests;
        if (req.target == "/nolength") {
            out.send_response(200);
            out.send_header("Content-Type", "text/plain");
            out.end_headers();
            // 100 writes of ten bytes make 1000. With no length announced, the client can tell the
            // end only by the connection closing.
            for (int i = 0; i < 100; ++i) out.write("0123456789");
        } else if (req.target == "/badlength") {
            out.send_response(200);
            out.send_header("Content-Length", "lots");
            out.end_headers();
            out.write("abc");
        } else if (req.target == "/cut") {
            out.send_response(200);
            // Promises 100000 bytes where 1000 follow, so the client is left 99000 short.
            out.send_header("Content-Length", "100000");
            out.end_headers();
            out.write(std::string(1000, 'x'));  // then the connection closes
        } else if (req.target == "/slow") {
            out.send_response(200);
            out.send_header("Content-Length", "10");
            out.end_headers();
            out.write("01234");
            // Longer than both the 400 ms limit and the 1400 ms bound in
            // TimeLimitEndsASlowTransfer, so a client that waited for the second half would fail
            // there.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            out.write("56789");
        } else if (req.target == "/big") {
            out.send_response(200);
            out.send_header("Content-Length", "5000000");
            out.end_headers();
            out.write(std::string(5000000, 'b'));
        } else {
            tarvik::static_file_handler()(req, out);
        }
    };
}

class Web : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(t_ / "site/sub");
        write_file(t_ / "site/a.txt", "alpha");
        write_file(t_ / "site/sub/b.txt", "beta");
        // Lies beside site, not in it: no request may return this file.
        write_file(t_ / "secret.txt", "secret");
        fs::create_symlink(t_ / "secret.txt", t_ / "site/link_out.txt");
        fs::create_symlink("a.txt", t_ / "site/link_in.txt");
        // Leads to the parent of site, which puts secret.txt within reach of a path without any
        // "..".
        fs::create_directory_symlink(t_.path(), t_ / "site/dir_out");
        fs::create_directory(t_ / "save");
        cwd_ = std::make_unique<tvtest::ChangeDir>(t_ / "site");  // the static handler serves the current folder
        // Port 0 lets the system pick a free port, which port() then reports. The third argument
        // starts serving at once; with false, start() has to be called.
        server_ = std::make_unique<tarvik::ThreadedServer>("127.0.0.1", 0, true, test_handler(requests_));
    }
    void TearDown() override {
        // The server goes first, because its handler serves the current folder and counts in
        // requests_. t_ holds the files and lasts until the fixture itself is destroyed.
        server_.reset();
        cwd_.reset();
    }
    TempDir t_;
    // Atomic because the handler counts on a server thread while the test reads.
    std::atomic<int> requests_{0};
    std::unique_ptr<tvtest::ChangeDir> cwd_;
    std::unique_ptr<tarvik::ThreadedServer> server_;
};

}  // namespace

TEST(DownloadSizeText, KilobytesBelow9999ElseMegabytes) {
    // The unit depends on the exact size, not on the rounded text. 9999 * 1024 bytes is already in
    // megabytes, 10238976 / 1048576 = 9.76, shown as 9.8; one byte less stays in kilobytes and
    // rounds up to 9999.0.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {5000000, "(4882.8 KB)"},
        {20ull * 1024 * 1024, "(20.0 MB)"},
        {9999ull * 1024, "(9.8 MB)"},
        {9999ull * 1024 - 1, "(9999.0 KB)"},
        {0, "(0.0 KB)"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(tarvik::detail::download_size_text(bytes), text) << bytes;
}

// Requests go through raw_get because an HTTP client may resolve ".." itself before sending, and
// then the server would not see it.
TEST_F(Web, StaticHandlerServesNothingOutsideItsFolder) {
    struct Case {
        std::string target;
        int status;
        std::string body;
    };
    // Paths that leave the folder get the same 404 as a missing file, whether by "..", by its
    // encoded forms (%2e is a dot, %2f a slash), by a link or by an absolute path after "//". A
    // link that stays inside is followed. An encoded NUL gives 400, and a folder without its final
    // slash redirects with 301.
    const Case cases[] = {
        {"/a.txt", 200, "alpha"},
        {"/sub/b.txt", 200, "beta"},
        {"/sub/./b.txt?x=1#f", 200, "beta"},
        {"/%61.txt", 200, "alpha"},
        {"/link_in.txt", 200, "alpha"},
        {"/../secret.txt", 404, ""},
        {"/sub/../../secret.txt", 404, ""},
        {"/%2e%2e/secret.txt", 404, ""},
        {"/sub/..%2f..%2fsecret.txt", 404, ""},
        {"/link_out.txt", 404, ""},
        {"/dir_out/secret.txt", 404, ""},
        {"//" + (t_ / "secret.txt").string(), 404, ""},
        {"http://127.0.0.1/a.txt", 200, "alpha"},
        {"/missing.txt", 404, ""},
        {"/a%00.txt", 400, ""},
        {"/sub", 301, ""},
    };
    for (const auto& c : cases) {
        const auto r = raw_get(server_->port(), c.target);
        EXPECT_EQ(r.status, c.status) << c.target;
        if (c.status == 200) {
            EXPECT_EQ(r.body, c.body) << c.target;
        }
        // Checked on error replies as well. The word is also part of the file's name, so an error
        // page that repeats the requested path would fail here.
        EXPECT_EQ(r.body.find("secret"), std::string::npos) << c.target;
    }
    const auto listing = raw_get(server_->port(), "/sub/");
    EXPECT_EQ(listing.status, 200);
    EXPECT_NE(listing.body.find("<a href=\"b.txt\">b.txt</a>"), std::string::npos) << listing.body;
    // HEAD announces the length a GET would have, 5 for "alpha", but sends no body.
    const auto head = raw_get(server_->port(), "/a.txt", 5000, "HEAD");
    EXPECT_EQ(head.status, 200);
    EXPECT_NE(head.head.find("Content-Length: 5"), std::string::npos);
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(raw_get(server_->port(), "/a.txt", 5000, "POST").status, 501);
}

TEST_F(Web, DownloadWithALengthToAFile) {
    kvtest::LogCapture logs{"tarvik.web"};
    const auto r = tarvik::download(url(*server_, "/a.txt"), {.save_dir = t_ / "save"});
    ASSERT_TRUE(r);
    EXPECT_EQ(r.path, t_ / "save/a.txt");
    EXPECT_EQ(read_file(r.path), "alpha");
    // Temporary files are commonly created for their owner alone; the finished file must have the
    // same mode as the one the fixture wrote.
    EXPECT_EQ(fs::status(r.path).permissions(), fs::status(t_ / "site/a.txt").permissions());
    EXPECT_TRUE(logs.has(fmt::format("INFO:Downloading {} (0.0 KB) to {}", url(*server_, "/a.txt"), r.path.string())))
        << logs.text();
    EXPECT_EQ(names_in(t_ / "save"), (std::vector<std::string>{"a.txt"}));  // no temporary left

    // 5000000 is no multiple of 4096: 1220 full blocks make 4997120, and the last 2880 bytes must
    // not be lost.
    const auto big = tarvik::download(url(*server_, "/big"), {.save_dir = t_ / "save", .block_size = 4096});
    EXPECT_EQ(fs::file_size(big.path), 5000000u);
    EXPECT_TRUE(logs.has(fmt::format("INFO:Downloading {} (4882.8 KB) to {}", url(*server_, "/big"), big.path.string())));
}

TEST_F(Web, DownloadWithoutAUsableLength) {
    kvtest::LogCapture logs{"tarvik.web"};
    const auto r = tarvik::download(url(*server_, "/nolength"), {.save_dir = t_ / "save"});
    ASSERT_TRUE(r);
    EXPECT_EQ(fs::file_size(r.path), 1000u);
    EXPECT_TRUE(logs.has(fmt::format("INFO:Downloading {} (unknown size) to {}", url(*server_, "/nolength"),
                                     r.path.string())));
    EXPECT_NE(logs.text().find("DEBUG:Could not determine file size - "), std::string::npos);

    // The HTTP client refuses a length that is no number, as a malformed reply.
    EXPECT_THROW(tarvik::download(url(*server_, "/badlength"), {.save_dir = t_ / "save"}), tarvik::URLError);
    EXPECT_EQ(names_in(t_ / "save"), (std::vector<std::string>{"nolength"}));
}

TEST_F(Web, DownloadToMemory) {
    kvtest::LogCapture logs{"tarvik.web"};
    const auto r = tarvik::download(url(*server_, "/sub/b.txt"), {.save_to_file = false});
    ASSERT_TRUE(r);
    EXPECT_EQ(r.body, "beta");
    EXPECT_TRUE(logs.has(fmt::format("INFO:Downloading {} (0.0 KB) to memory", url(*server_, "/sub/b.txt"))));
}

TEST_F(Web, NotFoundFailsAndLeavesNoFile) {
    kvtest::LogCapture logs{"tarvik.web"};
    const auto u = url(*server_, "/missing.txt");
    try {
        tarvik::download(u, {.save_dir = t_ / "save"});
        ADD_FAILURE() << "no failure";
    } catch (const tarvik::HTTPError& e) {
        EXPECT_EQ(e.code, 404);
        EXPECT_STREQ(e.what(), "HTTP Error 404: Not Found");
    }
    EXPECT_TRUE(logs.has("ERROR:Could not download " + u + " - HTTP Error 404: Not Found")) << logs.text();
    EXPECT_TRUE(names_in(t_ / "save").empty());
}

TEST_F(Web, CutOffTransferFailsAndLeavesNoPartialFile) {
    EXPECT_THROW(tarvik::download(url(*server_, "/cut"), {.save_dir = t_ / "save"}), tarvik::URLError);
    EXPECT_TRUE(names_in(t_ / "save").empty());
    // A cut-off transfer over an existing file leaves the old one as it was.
    write_file(t_ / "save/cut", "old");
    // overwrite is needed to reach the transfer: without it an existing target ends the call
    // before any request.
    EXPECT_THROW(tarvik::download(url(*server_, "/cut"), {.save_dir = t_ / "save", .overwrite = true}),
                 tarvik::URLError);
    EXPECT_EQ(names_in(t_ / "save"), (std::vector<std::string>{"cut"}));
    EXPECT_EQ(read_file(t_ / "save/cut"), "old");
}

TEST_F(Web, ProgressSeesEveryBlockAndCanStopTheTransfer) {
    std::vector<std::uint64_t> seen;
    std::optional<std::uint64_t> announced;
    // The callback gets the running total, not the size of the block, and returns true to go on.
    const auto whole = tarvik::download(url(*server_, "/big"), {.save_dir = t_ / "save",
                                                                .block_size = 4096,
                                                                .progress = [&](std::uint64_t got, auto size) {
                                                                    seen.push_back(got);
                                                                    announced = size;
                                                                    return true;
                                                                }});
    ASSERT_TRUE(whole);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 5000000u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(announced, std::optional<std::uint64_t>(5000000));

    // Stopped part-way, over an existing file: nothing new is kept, the old file stays.
    write_file(t_ / "save/big", "old");
    // Returning false stops the transfer, here at the first total of 100000 or more. That is no
    // exception: download returns a result that tests false and has cancelled set.
    const auto stopped = tarvik::download(
        url(*server_, "/big"),
        {.save_dir = t_ / "save", .overwrite = true, .progress = [](std::uint64_t got, auto) { return got < 100000; }});
    EXPECT_FALSE(stopped);
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_EQ(names_in(t_ / "save"), (std::vector<std::string>{"big"}));
    EXPECT_EQ(read_file(t_ / "save/big"), "old");

    // Without a length the size stays unknown.
    std::optional<std::uint64_t> unknown = 1;
    tarvik::download(url(*server_, "/nolength"), {.save_to_file = false, .progress = [&](std::uint64_t, auto size) {
                                                      unknown = size;
                                                      return true;
                                                  }});
    // unknown began as 1, so an empty value proves that the callback ran and was given no size.
    EXPECT_EQ(unknown, std::nullopt);
}

TEST_F(Web, TimeLimitEndsASlowTransfer) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(tarvik::download(url(*server_, "/slow"), {.save_dir = t_ / "save", .timeout = std::chrono::milliseconds(400)}),
                 tarvik::TimeoutError);
    // The server pauses for 1500 ms, so a time below 1400 shows that the limit cut the wait short
    // instead of being noticed after it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1400));
    EXPECT_TRUE(names_in(t_ / "save").empty());
    // Within its limit the same transfer completes.
    EXPECT_EQ(tarvik::download(url(*server_, "/slow"), {.save_to_file = false, .timeout = std::chrono::seconds(10)}).body,
              std::optional<std::string>("0123456789"));
}

TEST_F(Web, FileNamesFromTheUrl) {
    // This URL has no last part to name the file after, so a name with a number in it is made up.
    // The server answers with the folder's listing, and that is what gets saved.
    const auto slash = tarvik::download(url(*server_, "/sub/"), {.save_dir = t_ / "save"});
    ASSERT_TRUE(slash);
    EXPECT_TRUE(std::regex_match(slash.path.filename().string(), std::regex(R"(downloaded_at_\d+(\.\d+)?\.file)")))
        << slash.path;
    EXPECT_NE(read_file(slash.path).find("b.txt"), std::string::npos);

    // The query stays part of the name, with "?" turned into "_", although the static handler
    // ignores it when it looks for the file.
    const auto query = tarvik::download(url(*server_, "/a.txt?v=1"), {.save_dir = t_ / "save"});
    EXPECT_EQ(query.path.filename(), "a.txt_v=1");
    const auto named = tarvik::download(url(*server_, "/a.txt"), {.save_dir = t_ / "save", .filename = "chosen.bin"});
    EXPECT_EQ(named.path, t_ / "save/chosen.bin");
}

TEST_F(Web, ExistingTargetWithoutOverwriteMakesNoRequest) {
    write_file(t_ / "save/a.txt", "old");
    kvtest::LogCapture logs{"tarvik.web"};
    const int before = requests_;
    const auto r = tarvik::download(url(*server_, "/a.txt"), {.save_dir = t_ / "save", .quiet = true});
    EXPECT_FALSE(r);
    // The existing file is noticed before connecting, so the handler does not run.
    EXPECT_EQ(requests_, before);
    // quiet does not silence this refusal, unlike the thrown failures in
    // QuietLogsNothingOnFailure. The comparison is exact, so a request line from the server would
    // fail it too.
    EXPECT_EQ(logs.text(), "ERROR:File " + (t_ / "save/a.txt").string() + " already exists\n");
    EXPECT_EQ(read_file(t_ / "save/a.txt"), "old");
    ASSERT_TRUE(tarvik::download(url(*server_, "/a.txt"), {.save_dir = t_ / "save", .overwrite = true}));
    EXPECT_EQ(read_file(t_ / "save/a.txt"), "alpha");
}

TEST_F(Web, QuietLogsNothingOnFailure) {
    kvtest::LogCapture logs{"tarvik.web"};
    EXPECT_THROW(tarvik::download(url(*server_, "/missing.txt"), {.save_to_file = false, .quiet = true}),
                 tarvik::HTTPError);
    EXPECT_THROW(tarvik::download("no scheme here", {.save_to_file = false, .quiet = true}), tarvik::ValueError);
    ASSERT_TRUE(tarvik::download(url(*server_, "/a.txt"), {.save_to_file = false, .quiet = true}));
    // Only the server's own request lines remain.
    std::istringstream lines(logs.text());
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.starts_with("DEBUG:127.0.0.1 \"GET ")) << line;
}

// Text without a scheme is a ValueError, while a URL with an unknown scheme is a URLError, so a
// caller has two kinds to handle.
TEST(WebUrls, MalformedOrUnknownSchemes) {
    kvtest::LogCapture logs{"tarvik.web"};
    try {
        tarvik::download("no scheme here", {.save_to_file = false});
        ADD_FAILURE() << "no failure";
    } catch (const tarvik::ValueError& e) {
        EXPECT_NE(std::string(e.what()).find("unknown url type"), std::string::npos);
    }
    EXPECT_TRUE(
        logs.has("ERROR:Please make sure URL is formatted correctly and starts with http:// or other protocol"));
    EXPECT_THROW(tarvik::download("gopherx://127.0.0.1/x", {.save_to_file = false}), tarvik::URLError);
}

TEST(ThreadedServerLife, BindsAtOnceAndServesOnlyBetweenStartAndStop) {
    TempDir t;
    write_file(t / "f.txt", "served");
    tarvik::ThreadedServer server("127.0.0.1", 0, false, tarvik::static_file_handler(t.path()));
    ASSERT_GT(server.port(), 0);
    EXPECT_FALSE(server.serving());
    // The socket already listens, so the system completes the connection although nobody accepts
    // it. The short wait keeps the test from taking the default five seconds.
    EXPECT_FALSE(raw_get(server.port(), "/f.txt", 300).answered);  // connected, but nobody answers

    // A port in use fails in the constructor.
    EXPECT_THROW(tarvik::ThreadedServer("127.0.0.1", server.port(), false), tarvik::OSError);

    server.start();
    // Starting twice is an error, while a second stop below does nothing.
    EXPECT_THROW(server.start(), tarvik::TarvikError);
    EXPECT_EQ(raw_get(server.port(), "/f.txt").body, "served");
    server.stop();
    EXPECT_FALSE(server.serving());
    server.stop();  // not serving: nothing to do
    server.start();  // still bound: serves again
    EXPECT_EQ(raw_get(server.port(), "/f.txt").body, "served");
    server.stop();
}

TEST(ThreadedServerLife, StopDoesNotWaitForASilentClient) {
    tarvik::ThreadedServer server("127.0.0.1", 0, true, tarvik::static_file_handler());
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(server.port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the server now waits for its request
    const auto start = std::chrono::steady_clock::now();
    // The client has sent nothing and stays connected until after the check, so a stop that waited
    // for its request would hang here.
    server.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    ::close(fd);
}

TEST(Lookups, LoopbackOnlyAndFailures) {
    using V = std::vector<std::string>;
    // One answer per socket type, one address: listed once.
    EXPECT_EQ(tarvik::url_to_ips("127.0.0.1", std::nullopt, false, 0, 0), (V{"127.0.0.1"}));
    EXPECT_EQ(tarvik::url_to_ips("127.0.0.1", 80), (V{"127.0.0.1"}));
    EXPECT_EQ(tarvik::url_to_ips("::1", std::nullopt, true), (V{"::1"}));
    EXPECT_EQ(tarvik::url_to_ip("127.0.0.1"), "127.0.0.1");
    {
        kvtest::LogCapture logs{"tarvik.web"};
        // Numeric-only lookups never ask a name server.
        EXPECT_TRUE(tarvik::url_to_ips("not an address", std::nullopt, false, SOCK_STREAM, IPPROTO_TCP, AI_NUMERICHOST)
                        .empty());
        // A failed lookup is logged and gives an empty result instead of throwing.
        EXPECT_NE(logs.text().find("ERROR:Could not resolve hostname\n"), std::string::npos) << logs.text();
    }
    {
        kvtest::LogCapture logs{"tarvik.web"};
        EXPECT_EQ(tarvik::ip_to_url("not-an-ip"), std::nullopt);
        EXPECT_NE(logs.text().find("ERROR:Could not resolve hostname\n"), std::string::npos);
    }
    // The reverse lookup of the loopback address is answered from the hosts file.
    const std::string hosts = read_file("/etc/hosts");
    // The name depends on the machine, so it is checked only where the hosts file lists localhost
    // first for 127.0.0.1.
    if (std::regex_search(hosts, std::regex(R"((^|\n)127\.0\.0\.1[ \t]+localhost\b)"))) {
        EXPECT_EQ(tarvik::ip_to_url("127.0.0.1"), "localhost");
    }
}
