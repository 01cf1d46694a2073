/*
 * Checks how encoder tools' feature reports become a list of devices and codecs, from the text up
 * to the stored settings. The first tests feed lines to the parsers, the next run whole queries,
 * which start a tool and merge its reports, and the last covers check_hw_encoder, which decides
 * whether a query's result replaces the stored lists. Fixture programs stand in for the real tools
 * and take their behaviour from KV_FIXTURE_MODE, so that variable must be set before a tool starts
 * and stay set while it runs.
 */
#include "korvane/tools/zemrik_helpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include "support/log_capture.h"
#include "support/test_support.h"
#include "tarvik/errors.h"
#include "tarvik/log.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using Strings = std::vector<std::string>;

// args is taken by value because the program's path is put in front of it to form the full
// command. env lives until the function returns, so the mode covers the run and does not leak into
// the next report.
korvane::FeatureReport fixture_report(const std::string& tool, const std::string& mode, Strings args) {
    kvtest::ScopedEnv env("KV_FIXTURE_MODE", mode);
    args.insert(args.begin(), kvtest::fixture_tool(tool).string());
    auto r = kvtest::run(args);
    // This check is not fatal: after a bad exit code the output is still split and parsed, and the
    // caller's own checks then show what was in it.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return korvane::split_report_lines(r.out);
}

// The NVEncC and VCEEncC commands name a device, and the number parsed must match the one asked
// for. The QSVEncC command names none, and its result is device 0.
TEST(FeatureReports, ParsersReadFixtureOutput) {
    auto nv = korvane::parse_nvenc_devices(fixture_report("NVEncC64", "several", {"--check-features", "1"}));
    EXPECT_EQ(nv.device_number, 1);
    EXPECT_EQ(nv.device_name, "Fixture GPU 1");  // the details in parentheses dropped
    EXPECT_EQ(nv.formats, (Strings{"H.264/AVC", "H.265/HEVC", "AV1"}));

    auto vce = korvane::parse_vce_devices(fixture_report("VCEEncC64", "several", {"--check-features", "2"}));
    EXPECT_EQ(vce.device_number, 2);
    EXPECT_EQ(vce.device_name, "Fixture GPU 2");
    EXPECT_EQ(vce.formats, (Strings{"H.264/AVC"}));

    auto qsv = korvane::parse_qsv_devices(fixture_report("QSVEncC64", "one", {"--check-features"}));
    EXPECT_EQ(qsv.device_number, 0);
    EXPECT_EQ(qsv.device_name, "Fixture GPU 0");
    // Further words after a codec name are not part of it.
    EXPECT_EQ(qsv.formats, (Strings{"H.264/AVC", "HEVC", "AV1", "MPEG2"}));
}

TEST(FeatureReports, LineShapes) {
    // Windows line ends, surrounding blanks and a name without parentheses.
    auto nv = korvane::parse_nvenc_devices(
        korvane::split_report_lines("\t#3:  Card Name  \r\nCodec:  H.265/HEVC \r\n\r\nDevice: #9 \r\n"));
    // Tabs, blanks and "\r" around the text are dropped, giving 3 and "Card Name". The later line
    // "Device: #9" does not change the number.
    EXPECT_EQ(nv.device_number, 3);
    EXPECT_EQ(nv.device_name, "Card Name");
    EXPECT_EQ(nv.formats, (Strings{"H.265/HEVC"}));

    // Only the first ":" splits the VCE device line; the name keeps its parentheses.
    auto vce = korvane::parse_vce_devices({"device #1: Card: Pro (8 CU)", "  HEVC encode features"});
    EXPECT_EQ(vce.device_number, 1);
    EXPECT_EQ(vce.device_name, "Card: Pro (8 CU)");
    EXPECT_EQ(vce.formats, (Strings{"HEVC"}));

    // A lone "\r" ends a line just as "\n" does, a blank line is kept as an empty text, and the
    // last line counts even without a line end.
    EXPECT_EQ(korvane::split_report_lines("a\rb\n\nc"), (Strings{"a", "b", "", "c"}));

    // A device number that is not a whole number, or a device line without ":", fails.
    EXPECT_THROW(korvane::parse_nvenc_devices({"#x: Card"}), tarvik::ValueError);
    // A missing number is an error too and is not read as device 0. Likewise "1.5" below must not
    // be cut down to 1.
    EXPECT_THROW(korvane::parse_nvenc_devices({"#: Card"}), tarvik::ValueError);
    EXPECT_THROW(korvane::parse_vce_devices({"device #1.5: Card"}), tarvik::ValueError);
    EXPECT_THROW(korvane::parse_vce_devices({"device #1 Card"}), tarvik::ValueError);
    EXPECT_THROW(korvane::parse_qsv_devices({"GPU Card"}), tarvik::ValueError);
}

// Builds the expected entry for one device. ordered_json keeps keys in the order given, so name
// must come before encoders for the dumps to match.
ordered_json device(const std::string& name, Strings encoders) {
    return {{"name", name}, {"encoders", encoders}};
}

TEST(EncoderQuery, DevicesAndCodecsPerToolAndMode) {
    // devices is keyed by the device number as text. codecs is the combined list over the reported
    // devices, without repeats and in the order first seen.
    struct Case {
        const char* tool;
        const char* mode;
        ordered_json devices;
        Strings codecs;
    };
    const Strings nv0{"H.264/AVC", "H.265/HEVC"};
    const Strings vce0{"H.264/AVC", "HEVC"};
    const Strings qsv{"H.264/AVC", "HEVC", "AV1", "MPEG2"};
    // In the NVEncC64 "several" case device 0 brings H.264/AVC and H.265/HEVC, device 1 adds only
    // AV1, and device 2 adds nothing new, which leaves three codecs. An error from device 0 leaves
    // both results empty, and that counts as a successful query, not a failure.
    const std::vector<Case> cases = {
        {"NVEncC64", "one", {{"0", device("Fixture GPU 0", nv0)}}, nv0},
        {"NVEncC64", "several",
         {{"0", device("Fixture GPU 0", nv0)},
          {"1", device("Fixture GPU 1", {"H.264/AVC", "H.265/HEVC", "AV1"})},
          {"2", device("Fixture GPU 2", {"H.264/AVC"})}},
         {"H.264/AVC", "H.265/HEVC", "AV1"}},
        // The run for device 1 writes an error line: only device 0 is reported.
        {"NVEncC64", "stderr_device_1", {{"0", device("Fixture GPU 0", nv0)}}, nv0},
        {"VCEEncC64", "several",
         {{"0", device("Fixture GPU 0", vce0)},
          {"1", device("Fixture GPU 1", {"H.264/AVC", "HEVC", "AV1"})},
          {"2", device("Fixture GPU 2", {"H.264/AVC"})}},
         {"H.264/AVC", "HEVC", "AV1"}},
        {"VCEEncC64", "stderr_device_2",
         {{"0", device("Fixture GPU 0", vce0)}, {"1", device("Fixture GPU 1", {"H.264/AVC", "HEVC", "AV1"})}},
         {"H.264/AVC", "HEVC", "AV1"}},
        {"VCEEncC64", "stderr_device_0", ordered_json::object(), {}},
        {"QSVEncC64", "one", {{"0", device("Fixture GPU 0", qsv)}}, qsv},
        // QSVEncC's single report is its standard output; its error output does not matter.
        {"QSVEncC64", "stderr_device_0", {{"0", device("Fixture GPU 0", qsv)}}, qsv},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.mode);
        kvtest::ScopedEnv mode("KV_FIXTURE_MODE", c.mode);
        const std::string tool = c.tool;
        // Exactly one of the three flags is true for each tool name, and their order is QSVEncC,
        // NVEncC, VCEEncC.
        auto q = korvane::get_all_encoder_formats_and_devices(kvtest::fixture_tool(tool), tool == "QSVEncC64",
                                                              tool == "NVEncC64", tool == "VCEEncC64");
        // Comparing the dumped text also checks the order of the devices and keys.
        EXPECT_EQ(q.devices.dump(), c.devices.dump());
        EXPECT_EQ(q.codecs, c.codecs);
    }
}

// An error line is what ends the scan over devices, so a tool that never writes one needs the
// limit of ten. In the script $2 is the device number passed after the option. Runs 0 to 9 all
// report "#0", so each replaces the entry before it and "run 9" is left, while the codecs of
// replaced reports stay in the combined list.
TEST(EncoderQuery, TenDevicesAtMostAndLaterReportsReplace) {
    kvtest::TempDir dir("kvquery");
    const fs::path tool = dir / "NVEncC";
    // Never errors, and every run claims to be device 0.
    kvtest::write_file(tool, "#!/bin/sh\necho \"#0: run $2\"\necho \"Codec: C$2\"\n");
    // The script is started directly as a program, so it needs the execute bit.
    fs::permissions(tool, fs::perms::owner_all, fs::perm_options::replace);

    auto q = korvane::get_all_encoder_formats_and_devices(tool, false, true, false);
    EXPECT_EQ(q.devices.dump(), ordered_json({{"0", device("run 9", {"C9"})}}).dump());
    EXPECT_EQ(q.codecs, (Strings{"C0", "C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9"}));
}

// Unlike an error line, which only ends the list of devices, these failures must reach the caller
// as exceptions, each with its own type. The inner blocks end one mode before the next is set.
TEST(EncoderQuery, FailuresFailTheQuery) {
    for (const std::string tool : {"NVEncC64", "VCEEncC64", "QSVEncC64"}) {
        SCOPED_TRACE(tool);
        const bool qsv = tool == "QSVEncC64", nv = tool == "NVEncC64", vce = tool == "VCEEncC64";
        {
            kvtest::ScopedEnv mode("KV_FIXTURE_MODE", "fail");
            EXPECT_THROW(korvane::get_all_encoder_formats_and_devices(kvtest::fixture_tool(tool), qsv, nv, vce),
                         tarvik::ProcessError);
        }
        {
            kvtest::ScopedEnv mode("KV_FIXTURE_MODE", "non_utf8");
            EXPECT_THROW(korvane::get_all_encoder_formats_and_devices(kvtest::fixture_tool(tool), qsv, nv, vce),
                         tarvik::DecodeError);
        }
        {
            kvtest::ScopedEnv mode("KV_FIXTURE_MODE", "hang");
            const auto limit = std::chrono::milliseconds(300);
            const auto start = std::chrono::steady_clock::now();
            EXPECT_THROW(
                korvane::get_all_encoder_formats_and_devices(kvtest::fixture_tool(tool), qsv, nv, vce, limit),
                tarvik::TimeoutError);
            const auto took = std::chrono::steady_clock::now() - start;
            // The lower bound shows that the tool was really given its 300 ms. The upper bound
            // shows that the first hung run ends the query: waiting out ten devices would take 10
            // x 300 ms, which is already 3 seconds.
            EXPECT_GE(took, limit);
            EXPECT_LT(took, std::chrono::seconds(3));
        }
    }
    kvtest::TempDir dir("kvquery");
    // The folder exists but is empty, so the tool itself is what can't be found.
    EXPECT_THROW(korvane::get_all_encoder_formats_and_devices(dir / "NVEncC64", false, true, false),
                 tarvik::FileNotFoundError);
    try {
        // The tool is a working one. The call fails only because all three flags are false.
        korvane::get_all_encoder_formats_and_devices(kvtest::fixture_tool("NVEncC64"), false, false, false);
        ADD_FAILURE() << "no failure without a kind";
    } catch (const tarvik::ValueError& e) {
        EXPECT_STREQ(e.what(), "Must set at least one encoder type");
    }
}

// devices and codecs are passed by reference and changed in place, so each block starts from fresh
// copies of the old lists. Device "5" and codec "X" are not in the results expected from the
// fixtures, which makes it plain whether a list was kept or replaced.
TEST(CheckHwEncoder, StoresKeepsOrEmpties) {
    using korvane::HwEncoderTool;
    const ordered_json old_devices = {{"5", device("old", {"X"})}};
    const Strings old_codecs{"X"};

    {  // Not configured: the codecs go, the devices stay, nothing is run or logged.
        kvtest::LogCapture logs;
        auto devices = old_devices;
        auto codecs = old_codecs;
        korvane::check_hw_encoder(HwEncoderTool::NVEncC, std::nullopt, devices, codecs);
        EXPECT_EQ(devices, old_devices);
        EXPECT_TRUE(codecs.empty());
        EXPECT_TRUE(logs.records().empty());
    }
    {  // A failing tool keeps both, logged with its trace.
        kvtest::LogCapture logs;
        kvtest::ScopedEnv mode("KV_FIXTURE_MODE", "fail");
        auto devices = old_devices;
        auto codecs = old_codecs;
        korvane::check_hw_encoder(HwEncoderTool::VCEEncC, kvtest::fixture_tool("VCEEncC64"), devices, codecs);
        EXPECT_EQ(devices, old_devices);
        EXPECT_EQ(codecs, old_codecs);
        // This one is fatal because the lines below index the records. A failed query logs two:
        // the notice that the check began, then the error.
        ASSERT_EQ(logs.records().size(), 2u);
        EXPECT_EQ(logs.records()[0].text, "INFO:Checking for available VCEEncC encoders");
        EXPECT_EQ(logs.records()[1].level, tarvik::logging::ERROR);
        // rfind from position 0 can match only at the start, so this is a prefix test. The line
        // break at the end of the prefix shows that more text follows the message.
        EXPECT_EQ(logs.records()[1].text.rfind("ERROR:Errored while checking for available VCEEncC formats\n", 0),
                  0u)
            << logs.records()[1].text;
        // The tool's exit code has to appear in the logged text, or the log would not say why the
        // check failed.
        EXPECT_NE(logs.records()[1].text.find("ended with code 3"), std::string::npos);
    }
    {  // Output that is not UTF-8 fails the query: the stored lists stay, nothing garbled gets in.
        kvtest::LogCapture logs;
        kvtest::ScopedEnv mode("KV_FIXTURE_MODE", "non_utf8");
        auto devices = old_devices;
        auto codecs = old_codecs;
        korvane::check_hw_encoder(HwEncoderTool::NVEncC, kvtest::fixture_tool("NVEncC64"), devices, codecs);
        EXPECT_EQ(devices, old_devices);
        EXPECT_EQ(codecs, old_codecs);
        ASSERT_EQ(logs.records().size(), 2u);
        EXPECT_NE(logs.records()[1].text.find("printed text that is not UTF-8"), std::string::npos)
            << logs.records()[1].text;
    }
    {  // A hung tool is a failed query too.
        kvtest::LogCapture logs;
        kvtest::ScopedEnv mode("KV_FIXTURE_MODE", "hang");
        auto devices = old_devices;
        auto codecs = old_codecs;
        // The short limit is passed on to the query, so this block ends after about 200 ms instead
        // of waiting for the default.
        korvane::check_hw_encoder(HwEncoderTool::QSVEncC, kvtest::fixture_tool("QSVEncC64"), devices, codecs,
                                  std::chrono::milliseconds(200));
        EXPECT_EQ(devices, old_devices);
        EXPECT_EQ(codecs, old_codecs);
        ASSERT_EQ(logs.records().size(), 2u);
        EXPECT_EQ(logs.records()[1].text.rfind("ERROR:Errored while checking for available QSVEncC formats", 0),
                  0u);
    }
    {  // Success replaces both.
        kvtest::ScopedEnv mode("KV_FIXTURE_MODE", "one");
        auto devices = old_devices;
        auto codecs = old_codecs;
        korvane::check_hw_encoder(HwEncoderTool::NVEncC, kvtest::fixture_tool("NVEncC64"), devices, codecs);
        // The old entry "5" must be gone: a successful query replaces the stored lists and does
        // not merge into them.
        EXPECT_EQ(devices.dump(), ordered_json({{"0", device("Fixture GPU 0", {"H.264/AVC", "H.265/HEVC"})}}).dump());
        EXPECT_EQ(codecs, (Strings{"H.264/AVC", "H.265/HEVC"}));
    }
}

}  // namespace
