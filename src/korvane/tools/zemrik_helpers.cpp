/*
 * Turns the text that the hardware encoders print for "--check-features" into device entries and a
 * codec list. check_hw_encoder starts a query, run_check_features runs the tool and returns one
 * list of lines per accepted run, and the parser for the chosen vendor turns such a list into a
 * device record. get_all_encoder_formats_and_devices then merges the records into one result.
 * Failures travel as exceptions up to check_hw_encoder, which logs them and leaves the caller's
 * lists as they were.
 */
#include "korvane/tools/zemrik_helpers.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <climits>

#include "korvane/models/record.h"

#include "tarvik/errors.h"
#include "tarvik/log.h"
#include "tarvik/string_manipulation_text.h"
#include "tarvik/subprocess.h"
#include "tarvik/utf8.h"

namespace korvane {

namespace {

std::string stripped(std::string_view s) { return std::string(tarvik::text::strip(s)); }

// Without `c` in the text, find gives npos and the whole text is returned, so a name with no "("
// is kept in full.
std::string before(std::string_view s, char c) { return std::string(s.substr(0, s.find(c))); }

// The text before and after the first `c`; a line without one is malformed.
std::pair<std::string_view, std::string_view> split_once(std::string_view s, char c, std::string_view line) {
    auto pos = s.find(c);
    if (pos == std::string_view::npos)
        throw tarvik::ValueError(fmt::format("no '{}' in the device line '{}'", c, line));
    // Both halves are views into `s`, which must outlive them. Later separators stay in the second
    // half: "0: Card: X" splits into "0" and " Card: X".
    return {s.substr(0, pos), s.substr(pos + 1)};
}

// The range check comes before the cast so that a number too large for int, such as 2147483648, is
// refused like text that is no number, not changed into another device number.
int whole_number(std::string_view text, std::string_view line) {
    const auto n = records::parse_whole(text);
    if (!n || *n < INT_MIN || *n > INT_MAX)
        throw tarvik::ValueError(fmt::format("invalid device number '{}' in the line '{}'", stripped(text), line));
    return static_cast<int>(*n);
}

enum class Vendor { QSV, NVENC, VCE };

// The first flag set wins, in the order QSV, NVENC, VCE.
Vendor kind_of(bool is_qsv, bool is_nvenc, bool is_vce) {
    if (is_qsv) return Vendor::QSV;
    if (is_nvenc) return Vendor::NVENC;
    if (is_vce) return Vendor::VCE;
    throw tarvik::ValueError("Must set at least one encoder type");
}

// Also builds the command text of the error messages, so a message shows the arguments that were
// really passed.
std::vector<std::string> run_args(const std::filesystem::path& tool, std::optional<int> device) {
    std::vector<std::string> argv{tool.string(), "--check-features"};
    if (device) argv.push_back(std::to_string(*device));
    return argv;
}

}  // namespace

FeatureReport split_report_lines(std::string_view text) {
    const auto views = tarvik::text::split_lines(text);
    // The lines become strings of their own, because run_check_features passes in a temporary that
    // is gone after the call.
    return FeatureReport(views.begin(), views.end());
}

// "device #1: Some Card" gives number 1 and name "Some Card"; "HEVC encode features" adds "HEVC".
// Without a device line the number stays 0 and the name empty.
VCEEncoder parse_vce_devices(const FeatureReport& report) {
    VCEEncoder device;
    for (const auto& raw : report) {
        const std::string line = stripped(raw);
        if (line.starts_with("device #")) {
            auto [number, name] = split_once(std::string_view(line).substr(line.find('#') + 1), ':', line);
            device.device_number = whole_number(number, line);
            device.device_name = stripped(name);
        }
        if (line.ends_with("encode features")) device.formats.push_back(before(line, ' '));
    }
    return device;
}

NVENCEncoder parse_nvenc_devices(const FeatureReport& report) {
    NVENCEncoder device;
    for (const auto& raw : report) {
        const std::string line = stripped(raw);
        if (line.starts_with("#")) {
            auto [number, name] = split_once(line, ':', line);
            // `number` still begins with "#", which is cut off here: "#0" becomes "0".
            device.device_number = whole_number(number.substr(1), line);
            device.device_name = stripped(before(name, '('));
        } else if (line.starts_with("Codec:")) {
            device.formats.push_back(stripped(line.substr(line.find(':') + 1)));
        }
    }
    return device;
}

// No number is read from the report, so the record keeps device number 0 and the query stores it
// under "0".
QSVEncoder parse_qsv_devices(const FeatureReport& report) {
    QSVEncoder device;
    for (const auto& raw : report) {
        const std::string line = stripped(raw);
        if (line.starts_with("GPU")) {
            auto [label, name] = split_once(line, ':', line);
            (void)label;
            device.device_name = stripped(before(name, '('));
        } else if (line.starts_with("Codec:")) {
            const std::string codec = stripped(line.substr(line.find(':') + 1));
            // The codec is the first word after the colon: "Codec: HEVC 10bit" gives "HEVC". The
            // NVENC parser keeps the whole text there.
            device.formats.push_back(codec.substr(0, codec.find_first_of(tarvik::text::blanks)));
        }
    }
    return device;
}

std::vector<FeatureReport> run_check_features(const std::filesystem::path& tool, bool is_qsv, bool is_nvenc,
                                              bool is_vce, std::chrono::milliseconds timeout) {
    // Raises before a process is started when no flag is set.
    const Vendor kind = kind_of(is_qsv, is_nvenc, is_vce);
    // One run, checked: a hung tool is killed, a failing one fails the query.
    auto run_once = [&](std::optional<int> device) {
        const auto argv = run_args(tool, device);
        auto result = tarvik::subprocess::run(argv, {.timeout = timeout});
        if (result.timed_out)
            throw tarvik::TimeoutError(
                fmt::format("{} did not end within {} ms and was stopped", fmt::join(argv, " "), timeout.count()));
        return result;
    };
    // Kept apart from run_once because a numbered run must have its error output looked at first:
    // a missing device may also end with a non-zero code, and that has to end the loop, not fail
    // the query.
    auto fail_on_exit_code = [&](const tarvik::subprocess::RunResult& result, std::optional<int> device) {
        if (result.returncode != 0)
            throw tarvik::ProcessError(
                fmt::format("{} ended with code {}", fmt::join(run_args(tool, device), " "), result.returncode));
    };

    // Output that is not UTF-8 fails the query: the stored lists are kept instead.
    auto decode = [&](const std::string& bytes) {
        if (!tarvik::utf8::is_valid(bytes))
            throw tarvik::DecodeError(fmt::format("{} printed text that is not UTF-8", tool.string()));
        return bytes;
    };

    std::vector<FeatureReport> reports;
    if (kind == Vendor::QSV) {
        auto result = run_once(std::nullopt);
        fail_on_exit_code(result, std::nullopt);
        reports.push_back(split_report_lines(decode(result.out)));
        return reports;
    }
    // The timeout counts per run, so ten runs just under the default 30 seconds can take nearly
    // five minutes.
    for (int device = 0; device < 10; ++device) {
        auto result = run_once(device);
        // Asking for a device the machine lacks is answered on the error output.
        if (!decode(result.err).empty()) break;
        fail_on_exit_code(result, device);
        reports.push_back(split_report_lines(decode(result.out)));
    }
    return reports;
}

EncoderQuery get_all_encoder_formats_and_devices(const std::filesystem::path& tool, bool is_qsv, bool is_nvenc,
                                                 bool is_vce, std::chrono::milliseconds timeout) {
    const Vendor kind = kind_of(is_qsv, is_nvenc, is_vce);
    EncoderQuery query;
    for (const auto& report : run_check_features(tool, is_qsv, is_nvenc, is_vce, timeout)) {
        // Assigning a vendor record to the base type loses nothing, as the vendor types add no
        // data members.
        Encoder device;
        switch (kind) {
            case Vendor::VCE: device = parse_vce_devices(report); break;
            case Vendor::NVENC: device = parse_nvenc_devices(report); break;
            case Vendor::QSV: device = parse_qsv_devices(report); break;
        }
        // A later report of the same number replaces the earlier one in place.
        query.devices[std::to_string(device.device_number)] = {{"name", device.device_name},
                                                               {"encoders", device.formats}};
        // Codecs keep the order in which they are first seen: "H.264", "HEVC" followed by "HEVC",
        // "AV1" gives "H.264", "HEVC", "AV1".
        for (const auto& codec : device.formats)
            if (std::find(query.codecs.begin(), query.codecs.end(), codec) == query.codecs.end())
                query.codecs.push_back(codec);
    }
    return query;
}

std::string_view hw_encoder_tool_name(HwEncoderTool tool) {
    switch (tool) {
        case HwEncoderTool::NVEncC: return "NVEncC";
        case HwEncoderTool::VCEEncC: return "VCEEncC";
        case HwEncoderTool::QSVEncC: return "QSVEncC";
    }
    // Reached only by a value that is none of the enumerators.
    return "";
}

void check_hw_encoder(HwEncoderTool tool, const std::optional<std::filesystem::path>& path,
                      nlohmann::ordered_json& devices, std::vector<std::string>& codecs,
                      std::chrono::milliseconds timeout) {
    // An empty path counts as no tool.
    if (!path || path->empty()) {
        codecs.clear();
        return;
    }
    auto& log = tarvik::logging::get_logger("korvane");
    const auto name = hw_encoder_tool_name(tool);
    log.info(fmt::format("Checking for available {} encoders", name));
    try {
        // The results go into a local first, so an exception halfway leaves `devices` and `codecs`
        // untouched. A query that finds no device is no failure and replaces both with empty ones.
        auto query = get_all_encoder_formats_and_devices(*path, tool == HwEncoderTool::QSVEncC,
                                                         tool == HwEncoderTool::NVEncC,
                                                         tool == HwEncoderTool::VCEEncC, timeout);
        devices = std::move(query.devices);
        codecs = std::move(query.codecs);
    } catch (...) {
        // The exception ends here, so the caller learns of a failed check from the log alone.
        log.exception(fmt::format("Errored while checking for available {} formats", name));
    }
}

}  // namespace korvane
