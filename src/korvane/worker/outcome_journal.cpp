#include "korvane/worker/outcome_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "korvane/base/stored_files.h"
#include "korvane/models/record.h"
#include "korvane/worker/wire_text.h"
#include "tarvik/errors.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

// The log line of a failed append says why, in the system's words or in
// what the journal's place holds instead of a plain file.
[[noreturn]] void cannot_write(const fs::path& journal, int err) {
    tarvik::raise_os_error(err, "Could not write " + records::path_text(journal) + ": " + std::strerror(err));
}

[[noreturn]] void not_plain(const fs::path& journal, mode_t mode) {
    const char* what = S_ISDIR(mode)    ? "a folder"
                       : S_ISFIFO(mode) ? "a FIFO"
                       : S_ISLNK(mode)  ? "a link"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "a device";
    tarvik::raise_os_error(EINVAL,
                           "Could not write " + records::path_text(journal) + ": it is " + what + ", not a plain file");
}

bool is_outcome_word(std::string_view word) {
    return word == protocol::complete || word == protocol::error || word == protocol::cancelled;
}

void sync(int fd, const fs::path& what) {
    if (const int err = sync_to_disk(fd))
        tarvik::raise_os_error(err, "Could not write " + records::path_text(what) + " to disk: " + std::strerror(err));
}

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// An outcome line; nothing when it is not one.
std::optional<Response> outcome_of(std::string_view line) {
    const auto parts = wire::list_of(nlohmann::json::parse(line, nullptr, false));
    if (!parts || parts->size() != 3) return std::nullopt;
    if (!is_outcome_word((*parts)[0]) || (*parts)[1].empty() || (*parts)[2].empty()) return std::nullopt;
    return Response::from_list(*parts);
}

// The line as the reader takes it. JSON escapes every control byte but DEL,
// which the reader refuses as a stored file's control byte; a raw 0x7F is
// never part of a longer UTF-8 sequence, so each one is a DEL inside a text.
std::string outcome_line(const Response& outcome) {
    const std::string dumped = wire::dump(wire::list({outcome.status, outcome.video_uuid, outcome.command_uuid}));
    std::string line;
    line.reserve(dumped.size() + 1);
    for (const char c : dumped) {
        if (c == '\x7F') line += "\\u007f";
        else line += c;
    }
    return line + "\n";
}

}  // namespace

fs::path outcome_journal_file(const fs::path& queue_file) {
    return queue_file.parent_path() / (queue_file.stem().string() + ".journal");
}

void append_outcome(const fs::path& journal, const Response& outcome) {
    const std::string line = outcome_line(outcome);
    struct stat before {};
    const bool is_new = ::lstat(journal.c_str(), &before) != 0;
    if (!is_new && !S_ISREG(before.st_mode)) not_plain(journal, before.st_mode);
    // Never through a link, and never waiting on a FIFO: the journal is this folder's own plain file.
    const Fd file{::open(journal.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666)};
    if (file.fd < 0) cannot_write(journal, errno);
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) cannot_write(journal, errno);
    if (!S_ISREG(st.st_mode)) not_plain(journal, st.st_mode);
    // A line is far shorter than what one append writes whole; the loop only
    // goes on with a write a signal cut short.
    for (std::string_view rest = line; !rest.empty();) {
        const ssize_t n = ::write(file.fd, rest.data(), rest.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            cannot_write(journal, errno);
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    sync(file.fd, journal);
    if (is_new) {
        const fs::path dir = journal.parent_path().empty() ? fs::path(".") : journal.parent_path();
        const Fd folder{::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
        if (folder.fd >= 0) sync(folder.fd, dir);
    }
}

JournalRead read_outcomes(const fs::path& journal) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(journal, ec))) return {};
    // Opening a FIFO to read it would wait for a writer.
    if (!fs::is_regular_file(fs::status(journal, ec))) return {.unreadable = "The journal is not a plain file"};
    std::string text;
    try {
        text = read_stored_file(journal, most_journal_bytes);
    } catch (const std::exception& e) {
        return {.unreadable = e.what()};
    }
    if (const auto where = forbidden_control_byte(text)) return {.unreadable = "The journal holds " + *where};
    JournalRead read;
    std::size_t number = 0;
    for (std::string_view rest = text; !rest.empty();) {
        ++number;
        const auto end = rest.find('\n');
        if (end == std::string_view::npos)
            return {.unreadable = fmt::format("The journal's line {} was cut short", number)};
        const auto outcome = outcome_of(rest.substr(0, end));
        if (!outcome) return {.unreadable = fmt::format("The journal's line {} is not an outcome", number)};
        read.outcomes.push_back(*outcome);
        rest.remove_prefix(end + 1);
    }
    return read;
}

std::size_t fold_outcomes(std::vector<Video>& queue, const std::vector<Response>& outcomes) {
    // Per video, where the journal's run of outcomes stands: the command the
    // next outcome must name, or broken once one did not follow the one before it.
    struct Run {
        int next = -1;  // -1: no outcome for the video yet
        bool broken = false;
    };
    std::map<const Video*, Run> runs;
    std::size_t applied = 0;
    for (const Response& outcome : outcomes) {
        const auto video = std::find_if(queue.begin(), queue.end(),
                                        [&](const Video& v) { return v.uuid == outcome.video_uuid; });
        if (video == queue.end()) continue;
        const auto& commands = video->video_settings.conversion_commands;
        const auto named = std::find_if(commands.begin(), commands.end(),
                                        [&](const Command& c) { return c.uuid == outcome.command_uuid; });
        const int index = named == commands.end() ? -1 : static_cast<int>(named - commands.begin());
        Run& run = runs[&*video];
        if (run.broken) continue;
        if (index < 0 || (run.next >= 0 && index != run.next)) {
            run.broken = true;
            continue;
        }
        // Only "complete" has a command after it; any outcome after another breaks the run.
        run.next = outcome.status == protocol::complete ? index + 1 : static_cast<int>(commands.size()) + 1;
        Status& s = video->status;
        if (s.complete || s.error || s.cancelled || s.current_command != index) continue;
        s.running = false;
        if (outcome.status == protocol::error) {
            s.error = true;
        } else if (outcome.status == protocol::cancelled) {
            s.cancelled = true;
        } else if (++s.current_command == static_cast<int>(commands.size())) {
            s.complete = true;
        }
        ++applied;
    }
    return applied;
}

}  // namespace korvane
