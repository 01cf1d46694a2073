#include "korvane/storage/kv_queue.h"

#include <cxxabi.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "korvane/base/stored_files.h"
#include "korvane/models/random_source.h"
#include "korvane/models/record.h"
#include "korvane/models/tessel.h"
#include "korvane/storage/file_replacing.h"
#include "tarvik/parallel_entries.h"
#include "korvane/storage/tessel_files.h"
#include "korvane/storage/yaml_bridge.h"
#include "korvane/base/log.h"
#include "tarvik/errors.h"
#include "tarvik/log.h"

#include <fmt/format.h>

namespace korvane {

namespace fs = std::filesystem;
using tarvik::for_each_entry;
using tarvik::release_entries;

namespace {

constexpr const char* hdr10plus_failed =
    "Could not save HDR10+ metadata file to queue recovery location, removing HDR10+";
constexpr const char* cover_failed = "Could not save cover to queue recovery location, removing cover";

// The failure's own type name, without its namespaces.
std::string type_name(const std::exception& e) {
    int status = 0;
    char* out = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && out) ? out : typeid(e).name();
    std::free(out);
    const auto colons = name.rfind("::");
    return colons == std::string::npos ? name : name.substr(colons + 2);
}

constexpr const char* covers_folder = "covers";
constexpr const char* extras_folder = "queue_extras";

// What an original looked like when it was copied, so that the next save of
// the same queue names that copy instead of making another.
struct CopyMade {
    fs::path copy;
    std::uintmax_t size = 0;
    fs::file_time_type modified;
};

std::mutex copies_mutex;
std::map<std::string, CopyMade>& copies_made() {
    static std::map<std::string, CopyMade> made;
    return made;
}

bool in_folder(const fs::path& file, const fs::path& folder) {
    std::error_code ec;
    return fs::equivalent(file.parent_path(), folder, ec);
}

// The recovery copy of `from` in `folder`: the file itself when it already
// lies there, the copy an earlier save made while the original is unchanged,
// else a new copy named `name`. A failure is logged with `message` and leaves
// no partial copy behind.
std::optional<fs::path> copy_to_recovery(const fs::path& from, const fs::path& folder, const fs::path& name,
                                         const char* message) {
    std::error_code ec;
    if (in_folder(from, folder) && fs::is_regular_file(from, ec)) return from;
    const std::string key = records::path_text(folder) + '\n' + records::path_text(from);
    const auto size = fs::file_size(from, ec);
    const auto modified = ec ? fs::file_time_type() : fs::last_write_time(from, ec);
    const bool known = !ec;
    {
        std::lock_guard hold(copies_mutex);
        auto it = copies_made().find(key);
        if (known && it != copies_made().end() && it->second.size == size && it->second.modified == modified &&
            fs::is_regular_file(it->second.copy, ec))
            return it->second.copy;
    }
    const fs::path to = folder / name;
    try {
        fs::copy_file(from, to);
    } catch (const std::exception&) {
        log().exception(message);
        std::error_code ignore;
        fs::remove(to, ignore);
        return std::nullopt;
    }
    if (known) {
        std::lock_guard hold(copies_mutex);
        copies_made()[key] = CopyMade{to, size, modified};
    }
    return to;
}

// A dumped video as the queue file stores it: its files copied into the work
// folder's recovery folders, and named there.
void name_recovery_copies(ordered_json& stored, const fs::path& work_folder) {
    ordered_json& settings = stored["video_settings"]["video_encoder_settings"];
    if (settings.is_object()) {
        auto field = settings.find("hdr10plus_metadata");
        if (field != settings.end() && field->is_string() && !field->get_ref<const std::string&>().empty()) {
            const std::string old_path = *field;
            const auto copy = copy_to_recovery(records::text_path(old_path), work_folder / extras_folder,
                                               random_hex(system_random(), 32) + "_metadata.json", hdr10plus_failed);
            if (copy && records::path_text(*copy) != old_path) {
                const std::string new_path = records::path_text(*copy);
                update_conversion_command(stored, old_path, new_path);
                *field = new_path;
            }
        }
    }

    for (ordered_json& track : stored["attachment_tracks"]) {
        auto field = track.find("file_path");
        if (field == track.end() || !field->is_string() || field->get_ref<const std::string&>().empty()) continue;
        const std::string old_path = *field;
        const fs::path source = records::text_path(old_path);
        std::error_code ec;
        if (!fs::exists(source, ec)) {
            log().error(cover_failed);
            continue;
        }
        fs::path name = random_hex(system_random(), 32) + "_";
        name += source.filename();
        const auto copy = copy_to_recovery(source, work_folder / covers_folder, name, cover_failed);
        if (!copy || records::path_text(*copy) == old_path) continue;
        const std::string new_path = records::path_text(*copy);
        update_conversion_command(stored, old_path, new_path);
        *field = new_path;
    }
}

// The queue's text as it is made. While it matches what the file holds, it
// is compared with the file a piece at a time and not kept, so that a save
// that changes nothing (most starts) neither holds a long queue's text nor
// writes it; from the first difference on it is kept whole, the part that
// matched read back from the file, and written.
class QueueText {
public:
    explicit QueueText(const fs::path& file) : file_(file), old_(file, std::ios::binary) {
        matching_ = old_.is_open();
    }

    void add(std::string_view part) {
        size_ += part.size();
        if (matching_) {
            held_.resize(part.size());
            old_.read(held_.data(), static_cast<std::streamsize>(part.size()));
            if (static_cast<std::size_t>(old_.gcount()) == part.size() && part == held_) return;
            matching_ = false;
            read_back(size_ - part.size());
        }
        text_ += part;
    }
    // Room for the text, once it is known that it will be kept.
    void reserve(std::size_t bytes) {
        room_ = bytes;
        if (!matching_) text_.reserve(bytes);
    }
    std::size_t size() const { return size_; }
    // Whether the file holds exactly the text made.
    bool unchanged() {
        if (!matching_) return false;
        if (old_.peek() == std::char_traits<char>::eof()) return true;
        matching_ = false;
        read_back(size_);
        return false;
    }
    // The whole text, when it is not unchanged.
    const std::string& text() const { return text_; }

private:
    // The first `bytes` of the text, which the file holds.
    void read_back(std::size_t bytes) {
        std::string().swap(held_);
        std::ifstream again(file_, std::ios::binary);
        text_.reserve(std::max(room_, bytes));
        text_.resize(bytes);
        again.read(text_.data(), static_cast<std::streamsize>(bytes));
        if (static_cast<std::size_t>(again.gcount()) != bytes)
            throw tarvik::OSError("The queue file " + records::path_text(file_) + " changed while it was saved");
    }

    fs::path file_;
    std::ifstream old_;
    bool matching_ = false;
    std::size_t size_ = 0;
    std::size_t room_ = 0;
    std::string held_;
    std::string text_;
};

class DumpedForLog;
void write_videos(const std::vector<const Video*>& queue, const fs::path& queue_file,
                  const std::optional<fs::path>& work_folder, DumpedForLog& dumped);

// What the warning of a failed save holds: the dumped videos as compact JSON,
// all of a small queue, the first of a long one with their count, so that
// one failure writes a few hundred kilobytes to the log, not the whole queue.
class DumpedForLog {
public:
    static constexpr std::size_t most_bytes = 256 * 1024;

    bool full() const { return left_ == 0; }
    void add(const ordered_json& video) {
        if (full()) return;
        std::string one = video.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
        if (shown_) --left_;  // the comma
        if (one.size() > left_) {
            // A video as long as the whole budget is shown by its start.
            one.resize(left_);
            one += "...";
            left_ = 0;
        } else {
            left_ -= one.size();
        }
        if (shown_) text_ += ',';
        text_ += one;
        ++shown_;
    }
    std::string text(std::size_t videos) const {
        if (shown_ == videos && !full()) return "[" + text_ + "]";
        return fmt::format("[{}] (the first {} of the {} videos of the queue; the rest are left out)", text_, shown_,
                           videos);
    }

private:
    std::string text_;
    std::size_t shown_ = 0;
    std::size_t left_ = most_bytes;
};

void save_videos(const std::vector<const Video*>& queue, const fs::path& queue_file,
                 const std::optional<fs::path>& work_folder) {
    DumpedForLog dumped;
    try {
        write_videos(queue, queue_file, work_folder, dumped);
    } catch (const std::exception& e) {
        log().warning(dumped.text(queue.size()));
        log().exception("Could not save queue! " + type_name(e) + ": " + e.what());
        throw;
    }
}

void write_videos(const std::vector<const Video*>& queue, const fs::path& queue_file,
                  const std::optional<fs::path>& work_folder, DumpedForLog& dumped) {
    if (queue.size() > most_queued_videos) {
        // Refused before any copy is made or any text built; the log still shows what it held.
        for (std::size_t i = 0; i < queue.size() && !dumped.full(); ++i) dumped.add(records::dump(*queue[i]));
        throw YamlError(fmt::format("The queue holds {} videos, more than are read back (at most {})", queue.size(),
                                    most_queued_videos));
    }
    if (work_folder) {
        // A folder that cannot be made fails each copy, which is logged there.
        std::error_code ignore;
        fs::create_directories(*work_folder / covers_folder, ignore);
        fs::create_directories(*work_folder / extras_folder, ignore);
    }
    // The text of the map {"queue": [videos]} as dump_yaml writes it, made a
    // batch of videos at a time: each one's record dumped, its files copied
    // and named (in queue order, as is what is logged about them), then its
    // text, so that the records of the whole queue are never held dumped.
    QueueText text(queue_file);
    text.add(queue.empty() ? "queue: []\n" : "queue:\n");
    // A batch holds about this much text: many small videos go in few
    // batches (each batch starts and ends its threads), large ones in many,
    // so that few dumped records are held at once.
    constexpr std::size_t batch_text = 4 << 20;
    std::size_t batch = 256;
    for (std::size_t from = 0; from < queue.size(); from += batch) {
        if (from > 0) {
            const std::size_t per_video = std::max<std::size_t>(text.size() / from, 1);
            batch = std::clamp<std::size_t>(batch_text / per_video, 64, 4096);
        }
        const std::size_t n = std::min(batch, queue.size() - from);
        std::vector<ordered_json> items(n);
        for_each_entry(n, [&](std::size_t i) { items[i] = records::dump(*queue[from + i]); });
        if (work_folder)
            for (ordered_json& stored : items) name_recovery_copies(stored, *work_folder);
        for (std::size_t i = 0; i < n && !dumped.full(); ++i) dumped.add(items[i]);
        std::vector<std::string> texts(n);
        for_each_entry(n, [&](std::size_t i) {
            texts[i] = dump_yaml_list_entry(items[i], 2);
            ordered_json().swap(items[i]);
        });
        // Room for the whole text as the first batch foretells it: grown by
        // doubling, the text would be held twice over while it is copied.
        if (from == 0 && n < queue.size()) {
            std::size_t first = text.size();
            for (const std::string& entry : texts) first += entry.size() + 4;
            text.reserve(std::min<std::size_t>(first / n * queue.size() / 8 * 9, most_queue_file_bytes + 1));
        }
        for (const std::string& entry : texts) {
            text.add("  - ");
            text.add(entry);
        }
        // A text past what is read back is never written: the rest need not be made.
        if (text.size() > most_queue_file_bytes)
            throw YamlError(fmt::format("The text would hold more than {:.1f} MiB, more than is read back",
                                        static_cast<double>(most_queue_file_bytes) / 1048576.0));
    }
    if (text.unchanged()) keep_file_unchanged(queue_file);
    else save_yaml_text(queue_file, text.text(), most_queue_file_bytes);
}

// The file's text; one past any real queue's size is not read (StoredFileTooLarge).
std::string read_text(const fs::path& path) { return read_stored_file(path, most_queue_file_bytes); }

// Keeps what an unreadable queue file holds, before a save can replace it.
std::optional<fs::path> keep_unreadable(const fs::path& queue_file) {
    return keep_copy_logged(queue_file, "queue file that could not be read");
}

// Whether `stored` holds a key that `dumped`, the record loaded from it and
// dumped again, lacks: the loader drops keys its records do not define.
// ordered_json's find searches every key, so a long map (a track's
// dispositions) would make this quadratic: the dump keeps the stored order for
// the keys it knows, so each key is first looked for where the last one was
// found, and past a few keys an index answers the others.
bool holds_more(const ordered_json& stored, const ordered_json& dumped) {
    if (stored.is_object() && dumped.is_object()) {
        const ordered_json::object_t::Container& entries = dumped.get_ref<const ordered_json::object_t&>();
        constexpr std::size_t indexed_from = 32;
        std::unordered_map<std::string_view, std::size_t> index;
        std::size_t next = 0;
        // Each entry by name, not by binding: clang 14 lets no lambda capture a binding.
        for (const auto& entry : stored.get_ref<const ordered_json::object_t&>()) {
            const std::string& key = entry.first;
            const ordered_json& value = entry.second;
            std::size_t at = entries.size();
            if (next < entries.size() && entries[next].first == key) {
                at = next;
            } else if (entries.size() < indexed_from) {
                at = static_cast<std::size_t>(
                    std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == key; }) -
                    entries.begin());
            } else {
                if (index.empty())
                    for (std::size_t i = 0; i < entries.size(); ++i) index.emplace(entries[i].first, i);
                if (const auto found = index.find(key); found != index.end()) at = found->second;
            }
            if (at == entries.size() || holds_more(value, entries[at].second)) return true;
            next = at + 1;
        }
    } else if (stored.is_array() && dumped.is_array()) {
        for (std::size_t i = 0; i < stored.size() && i < dumped.size(); ++i)
            if (holds_more(stored[i], dumped[i])) return true;
    }
    return false;
}

// The queue file's videos, each built from its stored map as soon as that
// is read, and the map then dropped: the file's maps are never all held
// beside the records made of them.
struct VideosRead {
    std::vector<Video> videos;
    bool taken = false;                   // the list was handed over as it was read
    std::atomic<bool> dropping{false};    // a video held keys that its records drop
    std::atomic<bool> failed{false};      // a video did not load

    void begin(std::size_t n) {
        if (n > most_queued_videos) throw TooManyEntries(n, most_queued_videos);
        videos = std::vector<Video>(n);
        taken = true;
    }
    void take(std::size_t i, ordered_json& stored) {
        try {
            videos[i] = records::load<Video>(stored);
        } catch (records::ValidationError& e) {
            failed = true;
            e.add_parent({}, "queue[" + std::to_string(i) + "]");
            throw;
        } catch (...) {
            failed = true;
            throw;
        }
        if (!dropping.load(std::memory_order_relaxed) && holds_more(stored, records::dump(videos[i])))
            dropping.store(true, std::memory_order_relaxed);
        ordered_json().swap(stored);
    }

    // The videos of a list that was read whole (none when it was handed over).
    void load_list(Tessel& data) {
        ordered_json& list = data["queue"];
        if (!list.is_array()) throw tarvik::TypeError("The queue file's \"queue\" is not a list");
        if (taken) return;
        auto& items = list.get_ref<ordered_json::array_t&>();
        begin(items.size());
        try {
            for_each_entry(items.size(), [&](std::size_t i) { take(i, items[i]); });
        } catch (...) {
            release_entries(items);
            throw;
        }
        items.clear();
    }
};

// The reason a queue file gave no queue, in the queue's own words where it has them.
std::string reason_of(const std::exception& e) {
    if (const auto* many = dynamic_cast<const TooManyEntries*>(&e))
        return fmt::format("The queue holds {} videos, more than any real queue (at most {} are read)", many->entries,
                           many->most);
    return e.what();
}

}  // namespace

void update_conversion_command(ordered_json& video, const std::string& old_path, const std::string& new_path) {
    auto settings = video.find("video_settings");
    if (settings == video.end() || !settings->is_object()) return;
    auto commands = settings->find("conversion_commands");
    if (commands == settings->end() || !commands->is_array()) return;
    for (ordered_json& command : *commands) {
        auto line = command.find("command");
        if (line == command.end() || !line->is_string()) continue;
        std::string& text = line->get_ref<std::string&>();
        std::string replaced;
        std::size_t from = 0;
        if (!old_path.empty()) {
            for (auto at = text.find(old_path); at != std::string::npos; at = text.find(old_path, from)) {
                replaced.append(text, from, at - from);
                replaced += new_path;
                from = at + old_path.size();
            }
        }
        if (from == 0) {
            log().error("Could not replace \"" + old_path + "\" with \"" + new_path + "\" in " + text);
            continue;
        }
        replaced.append(text, from);
        text = std::move(replaced);
    }
}

void save_queue(const std::vector<Video>& queue, const fs::path& queue_file,
                const std::optional<fs::path>& work_folder) {
    std::vector<const Video*> videos;
    videos.reserve(queue.size());
    for (const Video& v : queue) videos.push_back(&v);
    save_videos(videos, queue_file, work_folder);
}

void save_queue(const std::vector<std::shared_ptr<Video>>& queue, const fs::path& queue_file,
                const std::optional<fs::path>& work_folder) {
    std::vector<const Video*> videos;
    videos.reserve(queue.size());
    for (const auto& v : queue)
        if (v) videos.push_back(v.get());
    save_videos(videos, queue_file, work_folder);
}

std::vector<Video> get_queue(const fs::path& queue_file, std::optional<UnreadableQueue>* unreadable) {
    if (!fs::exists(queue_file)) return {};
    const auto kept = [&](const std::exception& e) {
        UnreadableQueue told{reason_of(e), keep_unreadable(queue_file)};
        if (unreadable) *unreadable = std::move(told);
    };
    VideosRead read;
    const ListTaker taker{[&](std::size_t n) { read.begin(n); },
                          [&](std::size_t i, ordered_json& stored) { read.take(i, stored); }};
    Tessel data;
    try {
        const std::string content = read_text(queue_file);
        // Every writer ends the file with a line end; a file without one was
        // cut short by a crash or a full disk, and what remains may still
        // read as YAML with the last video missing its later fields.
        if (content.empty() || content.back() != '\n')
            throw YamlError("The queue file is empty or ends inside a line: it was cut short");
        // A list of more videos than any queue holds is refused before they are built.
        data = Tessel(parse_yaml_taking(content, "queue", most_queued_videos, taker));
    } catch (const std::exception& e) {
        if (!dynamic_cast<const YamlError*>(&e) && !dynamic_cast<const TesselError*>(&e) &&
            !dynamic_cast<const StoredFileTooLarge*>(&e)) {
            // A video that does not load is the file's fault; one the file system refused is not.
            if (read.failed) kept(e);
            throw;
        }
        log().exception("Could not open queue");
        kept(e);
        return {};
    }
    try {
        read.load_list(data);
    } catch (const TooManyEntries& e) {
        log().exception("Could not open queue");
        kept(e);
        return {};
    } catch (const std::exception& e) {
        kept(e);
        throw;
    }
    // The next save writes the videos without what their records drop: what
    // the file held is kept first, as for a file that gives no queue.
    if (read.dropping) keep_copy_logged(queue_file, "queue file whose videos hold values that are not kept");
#ifdef __GLIBC__
    // The text and the maps read from it are freed, but the allocator would
    // keep their pages for the threads that made them: the save that follows
    // a start would then stand on top of them.
    malloc_trim(0);
#endif
    return std::move(read.videos);
}

std::size_t remove_unnamed_recovery_copies(const fs::path& queue_file, const fs::path& work_folder) {
    std::set<std::string> named;
    std::error_code ec;
    if (fs::exists(queue_file, ec)) {
        try {
            const ordered_json data = parse_yaml(read_text(queue_file));
            const ordered_json* list = data.is_object() && data.contains("queue") ? &data["queue"] : nullptr;
            if (!list || !list->is_array()) throw YamlError("no list of videos under \"queue\"");
            // An empty path (the records' default) names no file.
            auto name = [&](const ordered_json& v) {
                if (v.is_string() && !v.get_ref<const std::string&>().empty())
                    named.insert(records::path_text(fs::absolute(records::text_path(v.get<std::string>())).lexically_normal()));
            };
            for (const ordered_json& video : *list) {
                if (!video.is_object()) continue;
                if (auto settings = video.find("video_settings"); settings != video.end() && settings->is_object())
                    if (auto encoder = settings->find("video_encoder_settings");
                        encoder != settings->end() && encoder->is_object())
                        if (auto meta = encoder->find("hdr10plus_metadata"); meta != encoder->end()) name(*meta);
                if (auto tracks = video.find("attachment_tracks"); tracks != video.end() && tracks->is_array())
                    for (const ordered_json& track : *tracks)
                        if (track.is_object())
                            if (auto file = track.find("file_path"); file != track.end()) name(*file);
            }
        } catch (const std::exception&) {
            // What the file names cannot be told, so every copy stays.
            log().exception("Could not read the queue file, so its recovery copies are kept");
            return 0;
        }
    }
    const std::string own = records::path_text(fs::absolute(queue_file).lexically_normal());
    std::size_t removed = 0;
    for (const char* folder : {covers_folder, extras_folder}) {
        for (const auto& entry : fs::directory_iterator(work_folder / folder, ec)) {
            std::error_code file_ec;
            if (!entry.is_regular_file(file_ec)) continue;
            const std::string path = records::path_text(fs::absolute(entry.path()).lexically_normal());
            if (named.contains(path) || path == own) continue;
            if (fs::remove(entry.path(), file_ec)) ++removed;
            else log().warning("Could not remove the recovery copy " + path + ": " + file_ec.message());
        }
    }
    if (removed) log().debug("Removed " + std::to_string(removed) + " recovery copies the queue no longer names");
    return removed;
}

void save_queue(const std::vector<std::shared_ptr<Video>>& queue, const std::filesystem::path& queue_file,
                const std::shared_ptr<Config>& config) {
    save_queue(queue, queue_file, config ? std::optional<std::filesystem::path>(config->work_path) : std::nullopt);
}

}  // namespace korvane
