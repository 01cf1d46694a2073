#pragma once
// What the standalone hardware encoders (NVEncC, QSVEncC, VCEEncC) can do:
// their feature reports read into device records, and the per-tool query the
// configuration stores. The tool lookups live in tool_discovery.h.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/models/ordered_json.h"

#include "korvane/tools/tool_discovery.h"

namespace korvane {

// One device as a hardware encoder reports it.
struct Encoder {
    static constexpr std::string_view kind = "UNSET";
    int device_number = 0;
    std::string device_name;
    std::vector<std::string> formats;  // codec names, in report order
};

struct NVENCEncoder : Encoder {
    static constexpr std::string_view kind = "NVENC";
};

struct QSVEncoder : Encoder {
    static constexpr std::string_view kind = "QSV";
};

struct VCEEncoder : Encoder {
    static constexpr std::string_view kind = "VCE";
};

// One run's standard output, split into lines.
using FeatureReport = std::vector<std::string>;

// Every line is stripped first. A device number that is not a whole number
// raises tarvik::ValueError.
VCEEncoder parse_vce_devices(const FeatureReport& lines);
NVENCEncoder parse_nvenc_devices(const FeatureReport& lines);
QSVEncoder parse_qsv_devices(const FeatureReport& lines);

// Splits tool output at "\n", "\r\n" and "\r".
FeatureReport split_report_lines(std::string_view text);

// How long one run of a hardware tool may take before it is killed.
inline constexpr std::chrono::milliseconds hw_query_timeout = std::chrono::seconds(30);

// The feature reports of one tool: QSVEncC is run once with "--check-features";
// NVEncC and VCEEncC once per device number 0 to 9 with "--check-features" and
// the number, until a run writes to its error output (that run's report is dropped).
// Output that is not UTF-8 (on either stream) raises tarvik::DecodeError, so
// no garbled name reaches the stored lists. A tool that cannot be started,
// exits with a non-zero code or passes `timeout` (its whole process group is
// then killed) fails the query as well.
std::vector<FeatureReport> run_check_features(const std::filesystem::path& tool, bool is_qsv, bool is_nvenc,
                                              bool is_vce, std::chrono::milliseconds timeout = hw_query_timeout);

struct EncoderQuery {
    // Device number (as text, in report order) -> {"name": ..., "encoders": [...]}.
    nlohmann::ordered_json devices = nlohmann::ordered_json::object();
    // The distinct codec names of all devices.
    std::vector<std::string> codecs;
};

// Queries one tool; exactly one kind flag is set ("Must set at least one
// encoder type" when none is). Failures pass on to the caller.
EncoderQuery get_all_encoder_formats_and_devices(const std::filesystem::path& tool, bool is_qsv, bool is_nvenc,
                                                 bool is_vce,
                                                 std::chrono::milliseconds timeout = hw_query_timeout);

enum class HwEncoderTool { NVEncC, VCEEncC, QSVEncC };

// "NVEncC", "VCEEncC" or "QSVEncC".
std::string_view hw_encoder_tool_name(HwEncoderTool tool);

// One tool's step of the configuration's hardware check, logged to "korvane":
// with a tool path, the query's results replace `devices` and `codecs` (on a
// failure, logged with its trace, both keep their values); without one,
// `codecs` is emptied and `devices` kept.
void check_hw_encoder(HwEncoderTool tool, const std::optional<std::filesystem::path>& path,
                      nlohmann::ordered_json& devices, std::vector<std::string>& codecs,
                      std::chrono::milliseconds timeout = hw_query_timeout);

}  // namespace korvane
