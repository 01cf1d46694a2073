/*
 * Sorts a status line by kind and turns its text into a time left and a final size.
 * `status_line_kind` tells which reader fits. `parse_ffmpeg_progress` gives raw texts that still
 * need arithmetic: `time_left_from_speed` and `size_from_bitrate` combine them with the length
 * from `get_movie_length`. `parse_encoder_progress` needs no such second step, since its line
 * already carries finished values. The functions share no state, and the two calculations catch
 * unreadable numbers themselves, log them and answer "N/A".
 */
#include "korvane/probe/status_lines.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "korvane/base/log.h"
#include "korvane/models/video.h"
#include "korvane/probe/time_texts.h"
#include "tarvik/log.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

namespace {

using tarvik::text::strip;

// Splits at runs of blanks, so no empty word comes out and a blank text gives an empty list. The
// views point into the text behind `s`, which must outlive them.
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (true) {
        i = s.find_first_not_of(tarvik::text::blanks, i);
        if (i == std::string_view::npos) break;
        size_t end = s.find_first_of(tarvik::text::blanks, i);
        if (end == std::string_view::npos) end = s.size();
        out.push_back(s.substr(i, end - i));
        i = end;
    }
    return out;
}

// A decimal number written the way the tools write one, blanks around allowed.
double decimal(std::string_view text) {
    std::string_view s = strip(text);
    // from_chars accepts no leading plus, so it is taken off first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The number must use up the whole text: "2.5x" stops at the "x" and throws. from_chars also
    // reads "inf" and "nan", which the finiteness test refuses.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
        throw std::invalid_argument(fmt::format("not a number: '{}'", text));
    return v;
}

Number difference(const Number& a, const Number& b) {
    // Two whole numbers are subtracted as integers, so the result stays whole; one fractional side
    // moves both to double.
    if (a.is_whole() && b.is_whole()) return Number(a.to_int() - b.to_int());
    return Number(a.to_double() - b.to_double());
}

constexpr std::string_view not_available = "N/A";

}  // namespace

bool is_nal_message(std::string_view line) {
    // The NAL texts must stand at the very end of the line, while blanks before the repeat note
    // are ignored.
    return line.ends_with("NAL unit 62") || line.ends_with("NAL unit 63") ||
           tarvik::text::strip(line).starts_with("Last message repeated");
}

StatusLineKind status_line_kind(std::string_view line) {
    if (line.starts_with("frame=")) return StatusLineKind::ffmpeg_progress;
    if (line.find("remain") != std::string_view::npos) return StatusLineKind::encoder_progress;
    return StatusLineKind::plain;
}

std::optional<FFmpegProgress> parse_ffmpeg_progress(std::string_view line) {
    // One pass over the pieces between the "=": each piece's last word is the
    // next value's key, the words before it are the value of the key before.
    // Of the values only time, speed and bitrate are kept: once per line, for
    // every line the encoder writes, so nothing else is built.
    struct Value {
        bool found = false;
        bool single = true;  // none or one word
        std::string_view text;
    };
    Value time, speed, bitrate;
    std::string_view key;
    bool have_key = false;
    size_t start = 0;
    for (bool first = true;; first = false) {
        // In "time=00:01:00 bitrate=900kbits/s speed=2x" the pieces are "time", "00:01:00
        // bitrate", "900kbits/s speed" and "2x". The second one closes the value of time and opens
        // the key bitrate.
        const size_t eq = line.find('=', start);
        const bool last = eq == std::string_view::npos;
        const std::string_view piece = line.substr(start, last ? std::string_view::npos : eq - start);
        size_t count = 0;
        std::string_view first_word, last_word;
        for (size_t i = 0; (i = piece.find_first_not_of(tarvik::text::blanks, i)) != std::string_view::npos;) {
            const size_t end = std::min(piece.find_first_of(tarvik::text::blanks, i), piece.size());
            last_word = piece.substr(i, end - i);
            if (count++ == 0) first_word = last_word;
            i = end;
        }
        if (!first) {
            // "a==b" or "=b": a value without a key before it is no progress line.
            if (!have_key) return std::nullopt;
            // A middle piece ends with the next key, so its last word is not part of the value;
            // the last piece is all value. A key that appears twice keeps its later value.
            const size_t words_in_value = last ? count : (count == 0 ? 0 : count - 1);
            Value* v = key == "time" ? &time : key == "speed" ? &speed : key == "bitrate" ? &bitrate : nullptr;
            if (v) *v = {true, words_in_value <= 1, words_in_value == 1 ? first_word : std::string_view()};
        }
        have_key = count > 0;
        key = last_word;
        if (last) break;
        start = eq + 1;
    }
    // A missing key gives ""; several words are not a value these keys take.
    if (!time.single || !speed.single || !bitrate.single) return std::nullopt;
    std::string_view speed_text = speed.text;
    while (speed_text.ends_with('x')) speed_text.remove_suffix(1);
    // The bar is what `time_left_from_speed` splits at: "00:01:00" and "2x" become "00:01:00|2".
    return FFmpegProgress{fmt::format("{}|{}", time.text, speed_text), std::string(bitrate.text)};
}

Number get_movie_length(const Video* video) {
    if (!video) return 0;
    const VideoSettings& s = video->video_settings;
    // With a duration of 100, a start of 10 and an end of 0, the length is 90.
    const Number end = s.end_time == Number(0) ? video->duration : s.end_time;
    return difference(end, s.start_time);
}

std::optional<std::string> time_left_from_speed(std::string_view speed, const Number& length) {
    if (speed.empty()) return std::string(not_available);
    try {
        const size_t bar = speed.find('|');
        // Exactly one bar is accepted; none or a second one lands in the catch below and gives
        // "N/A".
        if (bar == std::string_view::npos || speed.find('|', bar + 1) != std::string_view::npos)
            throw std::invalid_argument(fmt::format("not a time and a speed: '{}'", speed));
        const std::string_view time_text = speed.substr(0, bar);
        const std::string_view speed_text = speed.substr(bar + 1);
        if (speed_text == not_available) return std::string(not_available);

        // "00:01:00|2" with a length of 180 reads as 60 seconds done at twice real time, so (180 -
        // 60) / 2 = 60 seconds remain: "0:01:00".
        const double done = time_to_number(time_text);
        const double factor = decimal(speed_text);
        // Zero is tested before the lower limit, because a stalled encoder keeps the old label
        // while a tiny or negative speed counts as unreadable. Both tests come before the
        // division.
        if (factor == 0) return std::nullopt;
        if (factor <= 0.0001) throw std::invalid_argument(fmt::format("speed too low: {}", factor));
        if (length.to_double() == 0) return std::nullopt;

        // Past the end (a source longer than probed) is no time left at all, not a negative day.
        const double seconds = std::max(0.0, std::floor((length.to_double() - done) / factor));
        // The result is later counted in 64-bit microseconds, which end near 9.22e12 seconds; a
        // larger value would overflow there.
        if (seconds > 9e12) throw std::out_of_range(fmt::format("time left out of range: {}", seconds));
        return timedelta_to_str(std::chrono::seconds(static_cast<long long>(seconds)));
    } catch (const std::exception&) {
        log().exception("can't update size ETA");
        return std::string(not_available);
    }
}

std::string size_from_bitrate(std::string_view bitrate, const Number& length) {
    if (bitrate.empty() || strip(bitrate) == not_available) return std::string(not_available);
    try {
        const size_t k = bitrate.find('k');
        if (k == std::string_view::npos)
            throw std::invalid_argument(fmt::format("no kbit/s in '{}'", bitrate));
        // kbit/s times seconds gives kbit, and 8000 kbit make one megabyte: 1257.1 over 1000
        // seconds is 157.14MB.
        const double estimate = length.to_double() * decimal(bitrate.substr(0, k)) / 8000;
        // A length or bitrate of 0 says nothing about the final size, so it does not show as
        // "0.00MB".
        if (estimate == 0) return std::string(not_available);
        return fmt::format("{:.2f}MB", estimate);
    } catch (const std::exception&) {
        log().exception(fmt::format("can't update bitrate: {} - length {}", bitrate, length.str()));
        return std::string(not_available);
    }
}

EncoderProgress parse_encoder_progress(std::string_view line) {
    EncoderProgress out;
    size_t start = 0;
    while (start <= line.size()) {
        size_t comma = line.find(',', start);
        // The last section has no comma after it; taking the line's end instead moves `start` past
        // the size, which ends the loop.
        if (comma == std::string_view::npos) comma = line.size();
        const std::string_view section = strip(line.substr(start, comma - start));
        const auto last = words(section);
        // Only the section's start and its last word matter, so whatever stands between them may
        // vary. A repeated section overwrites the earlier value.
        if (section.starts_with("remain") && !last.empty()) out.time_left = std::string(last.back());
        else if (section.starts_with("est out size") && !last.empty()) out.size = std::string(last.back());
        start = comma + 1;
    }
    return out;
}

}  // namespace korvane
