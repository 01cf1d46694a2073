/*
 * Offers everyday shell commands as functions. cmd and ls start a child process and decode its
 * captured bytes before printing them. head, tail and cat open their file through
 * open_for_reading, so a folder or a missing file fails the same way in each, and pass the bytes
 * through detail::decode. cp decides for each source whether to copy it, pass over it with a
 * warning, or fail. Loading the unit attaches the console handler of the log that cp writes to.
 */
#include "tarvik/cli.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <memory>

#include <fmt/format.h>

#include "tarvik/c_file.h"
#include "tarvik/errors.h"
#include "tarvik/log.h"
#include "tarvik/process_helpers.h"
#include "tarvik/string_manipulation_text.h"

namespace tarvik {

namespace fs = std::filesystem;

namespace {

// Built on first use, because the handler below is attached during static initialization, before
// main runs.
logging::Logger& cli_log() {
    static logging::Logger& l = logging::get_logger("tarvik.cli");
    return l;
}

// The console handler of "tarvik.cli", attached once when this unit loads.
const bool console_handler_attached = [] {
    cli_log().add_handler(get_stream_handler());
    return true;
}();

// Adds a line end even if the text already has one, so a file ending in a line end is followed by
// a blank line. The flush puts this output ahead of what a later child process writes.
void print(std::string_view text) {
    std::cout << text << '\n';
    std::cout.flush();
}

[[noreturn]] void raise_errno(int err, const fs::path& p) {
    raise_os_error(err, fmt::format("[Errno {}] {}: {}", err, std::strerror(err), detail::text_repr(p.string())));
}

[[noreturn]] void raise_fs(const fs::filesystem_error& e) {
    const int err = e.code().value();
    raise_os_error(err, fmt::format("[Errno {}] {}: {}", err, e.code().message(), detail::text_repr(e.path1().string())));
}

using detail::File;

// On Linux fopen can open a folder for reading and only the read fails, so folders are turned away
// first. If the folder test itself fails, fopen reports the cause.
File open_for_reading(const fs::path& p) {
    std::error_code ec;
    if (fs::is_directory(p, ec)) raise_errno(EISDIR, p);
    File f(std::fopen(p.c_str(), "rb"));
    if (!f) raise_errno(errno, p);
    return f;
}

// One line with its line end ("\n"); empty at the end of the file.
std::string read_line(std::FILE* f) {
    std::string line;
    // An int, so that byte 0xFF stays distinct from EOF.
    int c;
    while ((c = std::getc(f)) != EOF) {
        line += static_cast<char>(c);
        if (c == '\n') break;
    }
    // getc returns EOF for the end and for an error alike; ferror tells them apart.
    if (std::ferror(f)) throw OSError("could not read the file", errno);
    return line;
}

// The result serves for comparing: "ISO_8859-1" gives "iso88591". decode hands names it does not
// match to iconv as the caller wrote them.
std::string normalized_encoding(const std::string& encoding) {
    std::string n;
    for (char c : encoding)
        if (c != '-' && c != '_' && c != ' ') n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return n;
}

// Quotes have no meaning here: -I "a b" gives three pieces, with the quote marks kept in them.
std::vector<std::string> split_blanks(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!cur.empty()) out.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(std::move(cur));
    return out;
}

}  // namespace

namespace detail {

// The handler name is checked first, so a wrong one fails even for empty input. For the bytes 61
// FF 62 read as UTF-8, "strict" reports position 1, "ignore" gives "ab" and "replace" puts U+FFFD
// between the letters.
std::string decode(std::string_view bytes, const std::string& encoding, const std::string& errors) {
    if (errors != "strict" && errors != "ignore" && errors != "replace")
        throw LookupError(fmt::format("unknown error handler name '{}'", errors));
    std::string name = normalized_encoding(encoding);
    if (name == "utf8") name = "UTF-8";
    else if (name == "latin1" || name == "iso88591") name = "ISO-8859-1";
    else name = encoding;
    iconv_t cd = ::iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) throw LookupError(fmt::format("unknown encoding: {}", encoding));
    std::unique_ptr<void, void (*)(void*)> guard(cd, [](void* c) { ::iconv_close(static_cast<iconv_t>(c)); });

    std::string out;
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    char buf[4096];
    while (true) {
        char* o = buf;
        std::size_t o_left = sizeof buf;
        // A null input pointer flushes the converter's state at the end.
        std::size_t r = in_left ? ::iconv(cd, &in, &in_left, &o, &o_left) : ::iconv(cd, nullptr, nullptr, &o, &o_left);
        out.append(buf, static_cast<std::size_t>(o - buf));
        if (r != static_cast<std::size_t>(-1)) {
            if (!in_left) break;
            continue;
        }
        // The output block is full; iconv has moved in and in_left past what it converted, so the
        // next round carries on from there.
        if (errno == E2BIG) continue;
        // EILSEQ (a bad sequence) or EINVAL (a sequence cut off by the end).
        const std::size_t pos = bytes.size() - in_left;
        if (errors == "strict") {
            throw DecodeError(fmt::format("'{}' codec can't decode byte 0x{:02x} in position {}", encoding,
                                          static_cast<unsigned char>(bytes[pos]), pos));
        }
        if (errors == "replace") out += "\xEF\xBF\xBD";
        // Skips a single byte and tries again, so a bad sequence of several bytes can yield
        // several marks.
        ++in;
        --in_left;
        if (!in_left) break;
    }
    return out;
}

}  // namespace detail

fs::path pwd() { return detail::current_directory(); }

void cd(const fs::path& directory) { detail::change_directory(detail::expand_user(directory)); }

// Standard output is printed before error output is decoded, so undecodable error output fails
// with the first part already shown. A command without output still prints a blank line.
void cmd(const std::string& command, const CmdOptions& options) {
    auto result = run(CommandArgs(command), {.timeout = options.timeout, .shell = true});
    if (options.raise_on_return) result.check_returncode();
    print(detail::decode(*result.stdout_, options.encoding, "strict"));
    if (!options.ignore_stderr && !result.stderr_->empty())
        print(detail::decode(*result.stderr_, options.encoding, "strict"));
}

// Away from Windows, "-l -a" and the folder /tmp/my dir give {"ls", "-l", "-a", "/tmp/my dir"}:
// the folder stays one argument, blanks included.
std::vector<std::string> ls_command(const std::string& params, const fs::path& directory, Platform p) {
    std::vector<std::string> argv;
    const auto split = split_blanks(params);
    if (is_windows(p)) {
        // "dir" exists only inside the command interpreter; keep its special characters out.
        static constexpr std::string_view special = "&|<>^%!\"()\r\n";
        auto check = [](const std::string& text) {
            if (text.find_first_of(special) != std::string::npos)
                throw ValueError(fmt::format("Cannot list with {}: it holds characters the shell would act on",
                                             detail::text_repr(text)));
        };
        for (const auto& s : split) check(s);
        check(directory.string());
        argv = {"cmd", "/c", "dir"};
    } else {
        argv = {"ls"};
    }
    argv.insert(argv.end(), split.begin(), split.end());
    argv.push_back(directory.string());
    return argv;
}

std::optional<std::string> ls(const std::string& params, const fs::path& directory, bool printed) {
    auto result = run(CommandArgs(ls_command(params, directory)));
    result.check_returncode();
    if (!printed) return std::move(*result.stdout_);
    print(detail::decode(*result.stdout_, "utf-8", "strict"));
    return std::nullopt;
}

std::vector<std::string> find(const FindOptions& options) {
    return find_files_list<std::string>(options.directory, {.ext = options.ext,
                                                            .name = options.name,
                                                            .match_case = options.match_case,
                                                            .disable_glob = options.disable_glob,
                                                            .depth = options.depth});
}

// Reading stops after the asked number of lines, so a bad byte further down goes unnoticed. Zero
// or fewer lines give an empty list.
std::optional<std::vector<std::string>> head(const fs::path& file_path, const ReadOptions& options) {
    auto f = open_for_reading(file_path);
    std::vector<std::string> lines;
    for (int i = 0; i < options.lines; ++i) {
        std::string line = read_line(f.get());
        // Only the end of the file gives an empty text, since a blank line still holds its "\n".
        if (line.empty()) break;
        lines.push_back(detail::decode(line, options.encoding, options.errors));
    }
    if (!options.printed) return lines;
    print(text::join(lines, ""));
    return std::nullopt;
}

// Reads the whole file but keeps at most one line more than asked. With lines = 2 and a file of a,
// b, c, the third push makes three, so a is dropped and b, c remain.
std::optional<std::vector<std::string>> tail(const fs::path& file_path, const ReadOptions& options) {
    auto f = open_for_reading(file_path);
    std::deque<std::string> kept;
    while (true) {
        std::string line = read_line(f.get());
        if (line.empty()) break;
        // Every line is decoded, so a bad byte anywhere fails under "strict".
        std::string text = detail::decode(line, options.encoding, options.errors);
        if (options.lines <= 0) continue;
        kept.push_back(std::move(text));
        if (kept.size() > static_cast<std::size_t>(options.lines)) kept.pop_front();
    }
    std::vector<std::string> lines(kept.begin(), kept.end());
    if (!options.printed) return lines;
    print(text::join(lines, ""));
    return std::nullopt;
}

// Gathers all bytes before decoding, so a multi-byte character that straddles two reads stays
// whole.
void cat(const fs::path& file_path, const std::string& encoding, const std::string& errors) {
    auto f = open_for_reading(file_path);
    std::string bytes;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) bytes.append(buf, n);
    if (std::ferror(f.get())) raise_errno(errno ? errno : EIO, file_path);
    print(detail::decode(bytes, encoding, errors));
}

// Works through the sources in order and stops at the first failure, so earlier ones stay copied.
// Two sources with the same file name meet at one destination: the second is passed over, or
// replaces the first under overwrite.
void cp(const std::vector<fs::path>& src, const fs::path& dst, bool overwrite) {
    const fs::path target = detail::expand_user(dst);
    std::error_code ec;
    const bool into_folder = fs::is_directory(target, ec);
    if (src.size() > 1 && !into_folder) throw OSError("Cannot copy multiple item to same file");
    for (const auto& item : src) {
        const fs::path source = detail::expand_user(item);
        const fs::path dest = into_folder ? target / source.filename() : target;
        // symlink_status does not follow links, so a dangling link counts as existing too.
        if (fs::exists(fs::symlink_status(dest, ec)) && !overwrite) {
            cli_log().warning(fmt::format("Not replacing {} with {}, overwrite not enabled", dest.string(), source.string()));
            continue;
        }
        if (!fs::exists(source, ec)) raise_errno(ENOENT, source);
        if (fs::is_directory(source, ec)) raise_errno(EISDIR, source);
        // Two names can lead to one file, through a link or another spelling; equivalent compares
        // the files themselves.
        if (fs::exists(dest, ec) && fs::equivalent(source, dest, ec))
            throw OSError(fmt::format("{} and {} are the same file", detail::text_repr(source.string()),
                                      detail::text_repr(dest.string())));
        try {
            fs::copy_file(source, dest, fs::copy_options::overwrite_existing);
        } catch (const fs::filesystem_error& e) {
            raise_fs(e);
        }
    }
}

void cp(const fs::path& src, const fs::path& dst, bool overwrite) { cp(std::vector<fs::path>{src}, dst, overwrite); }

}  // namespace tarvik
