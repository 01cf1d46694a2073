/*
 * Fetches a URL with libcurl, which is loaded on first use, into memory or into a temporary file
 * that is renamed at the end. One Transfer on the stack of download is handed to the header and
 * body callbacks and carries their findings back. The callbacks run inside the perform call, and
 * cannot throw through libcurl, so they store an exception or a flag and abort. Afterwards
 * download reads those fields in a fixed order to choose the result or the error.
 */
#include <curl/curl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <variant>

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

// Seconds since the epoch with their fraction, used to name a download whose URL gives no name.
std::string epoch_seconds_text() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return fmt::format("{}", std::chrono::duration<double>(now).count());
}

// libcurl is opened at the first transfer, not linked: linked, it and the
// libraries it needs would be loaded at every start of a program that only
// now and then downloads.
struct Curl {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
};

// The library's name as its ABI has kept it since version 7.16.
constexpr const char* curl_library_name = "libcurl.so.4";

// dlerror returns null when no error is pending, so a fallback text keeps the message from being
// built from a null pointer.
std::string load_error() {
    const char* text = ::dlerror();
    return text ? text : "a function is missing";
}

// The static is initialised once, even with several threads calling. A failure is stored too, so
// later calls throw the same message without trying to load again.
const Curl& curl_library() {
    static const std::variant<Curl, std::string> loaded = []() -> std::variant<Curl, std::string> {
        // The handle is never closed, because the function pointers taken from it are used for the
        // rest of the process.
        void* library = ::dlopen(curl_library_name, RTLD_NOW | RTLD_LOCAL);
        if (!library) return load_error();
        Curl c;
        // Casts each symbol to the type of the member it fills, which comes from the curl header,
        // and reports whether it was found. The chain of tests below stops at the first one that
        // is absent.
        auto take = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
            return function != nullptr;
        };
        if (!take(c.global_init, "curl_global_init") || !take(c.easy_init, "curl_easy_init") ||
            !take(c.easy_cleanup, "curl_easy_cleanup") || !take(c.easy_setopt, "curl_easy_setopt") ||
            !take(c.easy_perform, "curl_easy_perform") || !take(c.easy_strerror, "curl_easy_strerror"))
            return load_error();
        // Must come before the first easy handle. Inside the static initialiser it runs once, with
        // no other thread getting past this function until it is done.
        c.global_init(CURL_GLOBAL_DEFAULT);
        return c;
    }();
    if (const auto* why = std::get_if<std::string>(&loaded))
        throw URLError(fmt::format("could not load the HTTP client ({}): {}", curl_library_name, *why));
    return std::get<Curl>(loaded);
}

// State shared by download and the two callbacks, which receive its address as their user pointer.
// It borrows the options, so both must outlive the perform call.
struct Transfer {
    const DownloadOptions* options = nullptr;
    std::string url;
    std::string target_text;  // the target path, or "memory"
    fs::path temp_path;       // when saving
    std::FILE* file = nullptr;
    std::string body;
    // The response being received (reset by each status line, so a redirect's own headers do not count).
    int status = 0;
    std::string reason;
    std::optional<std::string> content_length;
    std::optional<std::uint64_t> size;  // content_length as a number, once the body begins
    std::uint64_t received = 0;
    bool started = false;
    bool cancelled = false;
    // An exception caught in on_body, kept here until download can throw it again outside the C
    // code.
    std::exception_ptr failure;

    // Runs once per transfer, at the first body block, or from download when the body is empty. By
    // then the headers are complete, so the announced size can be parsed and logged.
    void begin() {
        started = true;
        std::string size;
        std::string why;
        if (!content_length) {
            why = "no Content-Length header";
        } else {
            char* end = nullptr;
            errno = 0;
            const unsigned long long n = std::strtoull(content_length->c_str(), &end, 10);
            // strtoull accepts a minus sign and wraps the value, hence the test of the first
            // character. "12x" stops at the x, and a number beyond 64 bits sets ERANGE. A bad
            // length only loses the size; the transfer goes on.
            if (content_length->empty() || *end != '\0' || errno == ERANGE || content_length->front() == '-')
                why = fmt::format("invalid literal for int() with base 10: '{}'", *content_length);
            else {
                this->size = n;
                size = detail::download_size_text(n);
            }
        }
        if (size.empty()) {
            size = "(unknown size)";
            if (!options->quiet) detail::web_log().debug(fmt::format("Could not determine file size - {}", why));
        }
        if (!options->quiet) detail::web_log().info(fmt::format("Downloading {} {} to {}", url, size, target_text));
    }
};

// libcurl passes one header line per call. Returning the full byte count means go on; another
// value would abort the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        t->status = 0;
        t->reason.clear();
        t->content_length.reset();
        // "HTTP/1.1 404 Not Found"
        const auto sp = line.find(' ');
        if (sp != std::string_view::npos) {
            const std::string rest(text::strip(line.substr(sp + 1)));
            // atoi stops at the first character that is not a digit, so "404 Not Found" gives 404
            // and the text after the space becomes the reason. A status line without a reason
            // leaves it empty.
            t->status = std::atoi(rest.c_str());
            const auto sp2 = rest.find(' ');
            if (sp2 != std::string::npos) t->reason = std::string(text::strip(std::string_view(rest).substr(sp2 + 1)));
        }
        return size * count;
    }
    const auto colon = line.find(':');
    if (colon != std::string_view::npos && text::iequals_ascii(text::strip(line.substr(0, colon)), "content-length"))
        t->content_length = std::string(text::strip(line.substr(colon + 1)));
    return size * count;
}

// Takes one block of the body. Returning fewer bytes than were given makes libcurl end the
// transfer with a write error, which is how an HTTP error, a stop request and an exception all
// break off.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->status >= 400) return 0;  // the error is raised after the transfer ends
    try {
        if (!t->started) t->begin();
        if (t->file) {
            // errno may be 0 after a short write, so EIO stands in to keep the error from reading
            // as success.
            if (std::fwrite(data, 1, n, t->file) != n) raise_os_error(errno ? errno : EIO, "could not write the file");
        } else {
            t->body.append(data, n);
        }
        // Counted before the progress call, so the caller sees a total that includes this block.
        t->received += n;
        if (t->options->progress && !t->options->progress(t->received, t->size)) {
            t->cancelled = true;
            return 0;
        }
    } catch (...) {
        t->failure = std::current_exception();
        return 0;
    }
    return n;
}

// Logs one hint and then throws: ValueError when the URL has no scheme at all, URLError when
// libcurl does not support the one given.
[[noreturn]] void raise_unknown_type(const std::string& text, bool quiet, bool value_error) {
    if (!quiet) detail::web_log().error("Please make sure URL is formatted correctly and starts with http:// or other protocol");
    if (value_error) throw ValueError(text);
    throw URLError(text);
}

}  // namespace

HTTPError::HTTPError(int c, std::string r)
    : URLError(fmt::format("HTTP Error {}: {}", c, r)), code(c), reason(std::move(r)) {}

namespace detail {

// Switches to MB from 9999 KB on: 5,000,000 bytes give 4882.8 KB, while 20,971,520 bytes are 20480
// KB and print as 20.0 MB.
std::string download_size_text(std::uint64_t content_length) {
    const double kb = static_cast<double>(content_length) / 1024.0;
    if (kb < 9999) return fmt::format("({:.1f} {})", kb, "KB");
    return fmt::format("({:.1f} {})", kb / 1024.0, "MB");
}

}  // namespace detail

// The target name and the scheme are checked before libcurl is loaded, so an existing file or a
// malformed URL costs no network traffic.
DownloadResult download(const std::string& url, const DownloadOptions& options) {
    Transfer t;
    t.options = &options;
    t.url = url;
    fs::path target;
    if (options.save_to_file) {
        std::string name;
        if (options.filename) {
            name = *options.filename;
        } else {
            const auto slash = url.rfind('/');
            name = safe_filename(slash == std::string::npos ? url : url.substr(slash + 1));
            if (name.empty()) name = fmt::format("downloaded_at_{}.file", epoch_seconds_text());
        }
        // An absolute `filename` replaces save_dir altogether, as the path operator does.
        target = (fs::absolute(options.save_dir) / name).lexically_normal();
        std::error_code ec;
        // symlink_status does not follow links, so a link whose target is gone still counts as
        // existing.
        if (fs::exists(fs::symlink_status(target, ec))) {
            if (!options.overwrite) {
                detail::web_log().error(fmt::format("File {} already exists", target.string()));
                return {};
            }
        }
        t.target_text = target.string();
    } else {
        t.target_text = "memory";
    }

    // A URL such as "://host" has an empty scheme and is refused as well.
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string::npos || scheme_end == 0)
        raise_unknown_type(fmt::format("unknown url type: '{}'", url), options.quiet, true);

    const Curl& lib = curl_library();
    // The deleter is the loaded cleanup function, so the handle is released on each way out,
    // exceptions included.
    std::unique_ptr<CURL, void (*)(CURL*)> curl(lib.easy_init(), lib.easy_cleanup);
    if (!curl) throw URLError("could not set up the HTTP client");
    // Starts empty, so a first character other than zero later shows that libcurl wrote a detailed
    // message.
    char error_text[CURL_ERROR_SIZE] = {0};
    // Brings the size into the range libcurl takes: a block_size of 0 becomes 1024.
    const long block = static_cast<long>(std::clamp<std::size_t>(options.block_size, 1024, CURL_MAX_READ_SIZE));
    lib.easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    lib.easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error_text);
    // Keeps libcurl from using signals for its time limits, which would disturb a program with
    // several threads.
    lib.easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    lib.easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    lib.easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 10L);
    lib.easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https,ftp,ftps,file");
    // A redirect never leads to a local file.
    lib.easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    lib.easy_setopt(curl.get(), CURLOPT_BUFFERSIZE, block);
    // The temporary string may die after this call, since libcurl copies string options.
    lib.easy_setopt(curl.get(), CURLOPT_USERAGENT, fmt::format("tarvik/{}", tarvik_version).c_str());
    lib.easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, on_header);
    lib.easy_setopt(curl.get(), CURLOPT_HEADERDATA, &t);
    lib.easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, on_body);
    lib.easy_setopt(curl.get(), CURLOPT_WRITEDATA, &t);
    if (options.timeout) lib.easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout->count()));

    if (options.save_to_file) {
        // The body goes to a temporary name beside the target, so only a whole file gets the final name.
        // Created like any file this process writes (0666 less the umask), under a name of its own.
        static std::atomic<unsigned> counter{0};
        std::string temp;
        int fd = -1;
        for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
            // For target "a.zip", process 42 and counter 0 the name is ".a.zip.42-0.part". The
            // same folder means the same file system, which the rename at the end depends on.
            temp = (target.parent_path() / fmt::format(".{}.{}-{}.part", target.filename().string(), ::getpid(), counter++))
                       .string();
            // O_EXCL refuses a name that exists, so a leftover file is never overwritten. Only
            // that case tries the next number; another error ends the loop at once.
            fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0) raise_os_error(errno, fmt::format("[Errno {}] {}: '{}'", errno, std::strerror(errno), temp));
        t.temp_path = temp;
        t.file = ::fdopen(fd, "wb");
        if (!t.file) {
            // Saved first, because close and unlink may change errno.
            const int err = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            raise_os_error(err, "could not open the temporary file");
        }
    }
    // Closes and removes the temporary file. For a download to memory both fields are empty and it
    // does nothing.
    auto discard = [&] {
        if (t.file) std::fclose(t.file);
        t.file = nullptr;
        if (!t.temp_path.empty()) ::unlink(t.temp_path.c_str());
    };

    const CURLcode rc = lib.easy_perform(curl.get());
    try {
        // The causes set by the callbacks are tested before rc, as each of them also makes libcurl
        // report a write error that would hide the real reason.
        if (t.failure) std::rethrow_exception(t.failure);
        if (t.cancelled) {
            discard();
            if (!options.quiet) detail::web_log().info(fmt::format("Download of {} stopped", url));
            DownloadResult stopped;
            stopped.cancelled = true;
            return stopped;
        }
        // An HTTP error with an empty body leaves rc at CURLE_OK, so the status has to be tested
        // by itself.
        if (t.status >= 400) {
            HTTPError e(t.status, t.reason);
            if (!options.quiet) detail::web_log().error(fmt::format("Could not download {} - {}", url, e.what()));
            throw e;
        }
        if (rc != CURLE_OK) {
            const std::string text = error_text[0] ? error_text : lib.easy_strerror(rc);
            if (rc == CURLE_UNSUPPORTED_PROTOCOL)
                raise_unknown_type(fmt::format("<urlopen error unknown url type: {}>", url.substr(0, scheme_end)),
                                   options.quiet, false);
            if (rc == CURLE_URL_MALFORMAT) throw ValueError(text);
            if (rc == CURLE_OPERATION_TIMEDOUT) {
                if (!options.quiet) detail::web_log().error(fmt::format("Could not download {} - {}", url, text));
                throw TimeoutError(text);
            }
            // A failure once the body had begun is a read failure: passed on without the opener's message.
            if (!t.started && !options.quiet) detail::web_log().error(fmt::format("Could not download {} - {}", url, text));
            throw URLError(text);
        }
        // on_body was never called in this case, so the size and the "Downloading" line are
        // handled here.
        if (!t.started) t.begin();  // an empty body
        if (t.file) {
            std::FILE* f = t.file;
            // Cleared first, because fclose ends the stream even when it fails and discard must
            // not close it a second time.
            t.file = nullptr;
            if (std::fflush(f) != 0 || std::fclose(f) != 0) raise_os_error(errno ? errno : EIO, "could not write the file");
            std::error_code ec;
            // The rename replaces an existing target in one step, so a reader finds either the old
            // file or the complete new one.
            fs::rename(t.temp_path, target, ec);
            if (ec) raise_os_error(ec.value(), fmt::format("[Errno {}] {}: '{}'", ec.value(), ec.message(), target.string()));
            t.temp_path.clear();
        }
    } catch (...) {
        discard();
        throw;
    }
    DownloadResult result;
    result.ok = true;
    if (options.save_to_file) result.path = target;
    else result.body = std::move(t.body);
    return result;
}

}  // namespace tarvik
