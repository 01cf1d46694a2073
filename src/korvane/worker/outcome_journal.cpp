#include "korvane/worker/outcome_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "korvane/base/stored_files.h"
#include "tarvik/errors.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

std::string shown_path(const fs::path& p) {
    const auto u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

bool is_outcome_word(std::string_view word) {
    return word == protocol::complete || word == protocol::error || word == protocol::cancelled;
}

void sync(int fd, const fs::path& what) {
    while (::fsync(fd) != 0) {
        if (errno == EINTR) continue;
        // Some file systems cannot sync a folder; the data itself is on disk by then.
        if (errno == EINVAL || errno == ENOTSUP) return;
        tarvik::raise_os_error(errno, "Could not write " + shown_path(what) + " to disk");
    }
}

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// An outcome line; nothing when it is not one.
std::optional<Response> outcome_of(std::string_view line) {
    const auto json = nlohmann::json::parse(line, nullptr, false);
    if (!json.is_array() || json.size() != 3) return std::nullopt;
    std::vector<std::string> parts;
    for (const auto& part : json) {
        if (!part.is_string()) return std::nullopt;
        parts.push_back(part.get<std::string>());
    }
    if (!is_outcome_word(parts[0]) || parts[1].empty() || parts[2].empty()) return std::nullopt;
    return Response::from_list(parts);
}

}  // namespace

fs::path outcome_journal_file(const fs::path& queue_file) {
    return queue_file.parent_path() / (queue_file.stem().string() + ".journal");
}

void append_outcome(const fs::path& journal, const Response& outcome) {
    const std::string line =
        nlohmann::json(std::vector<std::string>{outcome.status, outcome.video_uuid, outcome.command_uuid})
            .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
        "\n";
    struct stat before {};
    const bool is_new = ::lstat(journal.c_str(), &before) != 0;
    // Never through a link, and never waiting on a FIFO: the journal is this folder's own plain file.
    const Fd file{::open(journal.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666)};
    if (file.fd < 0) tarvik::raise_os_error(errno, "Could not write " + shown_path(journal));
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
        tarvik::raise_os_error(EINVAL, "Could not write " + shown_path(journal) + ": not a plain file");
    // A line is far shorter than what one append writes whole; the loop only
    // goes on with a write a signal cut short.
    for (std::string_view rest = line; !rest.empty();) {
        const ssize_t n = ::write(file.fd, rest.data(), rest.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            tarvik::raise_os_error(errno, "Could not write " + shown_path(journal));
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
    std::size_t applied = 0;
    for (const Response& outcome : outcomes) {
        for (Video& video : queue) {
            if (video.uuid != outcome.video_uuid) continue;
            Status& s = video.status;
            const auto& commands = video.video_settings.conversion_commands;
            if (s.complete || s.error || s.cancelled || s.current_command < 0 ||
                s.current_command >= static_cast<int>(commands.size()) ||
                commands[static_cast<std::size_t>(s.current_command)].uuid != outcome.command_uuid)
                break;
            s.running = false;
            if (outcome.status == protocol::error) {
                s.error = true;
            } else if (outcome.status == protocol::cancelled) {
                s.cancelled = true;
            } else if (++s.current_command == static_cast<int>(commands.size())) {
                s.complete = true;
            }
            ++applied;
            break;
        }
    }
    return applied;
}

}  // namespace korvane
