// The plug-in records and the registry built from them: the offering order,
// where the standalone tools' records go, the whole-word feature match,
// developer mode, and the records' own values.

#include "korvane/encoders/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "korvane/base/paths.h"
#include "korvane/encoders/setting_types.h"
#include "support/config_sandbox.h"

using korvane::PluginList;
using korvane::StandaloneTools;
using Names = std::vector<std::string>;

namespace {

// The registry order with every tool configured and every feature present.
const Names full_order = {"HEVC (x265)",
                          "HEVC (VCEEncC)",
                          "HEVC (NVEncC)",
                          "HEVC (QSVEncC)",
                          "HEVC (NVENC)",
                          "HEVC (Video Toolbox)",
                          "H264 (Video Toolbox)",
                          "AV1 (QSVEncC)",
                          "AV1 (NVEncC)",
                          "AV1 (VCEEncC)",
                          "AV1 (AOM)",
                          "AV1 (rav1e)",
                          "AV1 (SVT AV1)",
                          "AVIF (SVT AV1)",
                          "AVC (QSVEncC)",
                          "AVC (NVEncC)",
                          "AVC (VCEEncC)",
                          "AVC (x264)",
                          "VP9",
                          "GIF",
                          "WebP",
                          "VVC",
                          "VAAPI HEVC",
                          "VAAPI H264",
                          "VAAPI VP9",
                          "VAAPI MPEG2",
                          "Copy"};

// These eleven words cover the requirements of sixteen records, because some are shared:
// "videotoolbox" and "libsvtav1" enable two each and "vaapi" enables four.
const std::vector<std::string> every_feature = {"libx265",  "cuda-llvm", "videotoolbox", "libaom",
                                                "librav1e", "libsvtav1", "libx264",      "libvpx",
                                                "libwebp",  "libvvenc",  "vaapi"};

// Designated initialisers must follow the members' declaration order. A tool left out, as in
// {.nvencc = true}, counts as not configured.
const StandaloneTools all_tools{.qsvencc = true, .nvencc = true, .vceencc = true};

Names names(const PluginList& list) {
    Names out;
    for (const auto& p : list) out.push_back(p->name);
    return out;
}

// Needs k.encoders to be set, so init_encoders() has to run first. The names come out in the
// container's own order, which the tests compare with the offering order; a container sorted by
// name would fail them.
Names names(const korvane::Korvane& k) {
    Names out;
    for (const auto& [name, record] : *k.encoders) {
        // The key and the record's own name are stored separately, so they are checked against
        // each other on every walk.
        EXPECT_EQ(name, record->name);
        out.push_back(name);
    }
    return out;
}

// The full order without the names in `dropped`.
Names full_order_without(const std::set<std::string>& dropped) {
    // Copying from full_order keeps the relative order of what remains. A name that is not in the
    // order is ignored, so a misspelt one leaves its record in the expected list.
    Names out;
    std::copy_if(full_order.begin(), full_order.end(), std::back_inserter(out),
                 [&](const std::string& n) { return !dropped.contains(n); });
    return out;
}

std::vector<std::string> features_without(const std::string& missing) {
    auto out = every_feature;
    // Removes entries equal to the whole word; a word that is not in the list leaves it unchanged.
    std::erase(out, missing);
    return out;
}

// One tool brings three records, which stand in three different places of the order. These sets
// are defined before fixed_order because objects in one file are initialised from top to bottom
// and fixed_order is computed from them.
const std::set<std::string> qsv = {"HEVC (QSVEncC)", "AV1 (QSVEncC)", "AVC (QSVEncC)"};
const std::set<std::string> nv = {"HEVC (NVEncC)", "AV1 (NVEncC)", "AVC (NVEncC)"};
const std::set<std::string> vce = {"HEVC (VCEEncC)", "AV1 (VCEEncC)", "AVC (VCEEncC)"};

// Takes a list of sets so that a call can mix the named groups with single names, as in join({qsv,
// nv, {"AVC (x264)"}}).
std::set<std::string> join(std::initializer_list<std::set<std::string>> sets) {
    std::set<std::string> out;
    for (const auto& s : sets) out.insert(s.begin(), s.end());
    return out;
}

// The order without any standalone tool: the FFmpeg records alone.
const Names fixed_order = full_order_without(join({qsv, nv, vce}));

}  // namespace

TEST(Registry, OfferingOrderFollowsToolsAndFeatures) {
    struct Case {
        std::string label;
        StandaloneTools tools;
        std::vector<std::string> features;
        Names expected;
    };
    // The expected lists are the full order of 27 minus what a row switches off. Without libx264
    // and with only VCEEncC, 3 + 3 + 1 names go and 20 stay. With no feature but every tool, the
    // sixteen FFmpeg records that require one go, leaving the nine tool records, "GIF" and "Copy",
    // which require nothing.
    const std::vector<Case> cases = {
        {"no tool, every feature", {}, every_feature, fixed_order},
        {"every tool and feature", all_tools, every_feature, full_order},
        {"only NVEncC", {.nvencc = true}, every_feature, full_order_without(join({qsv, vce}))},
        {"QSVEncC and VCEEncC", {.qsvencc = true, .vceencc = true}, every_feature, full_order_without(nv)},
        // The tools' HEVC records keep the place of the missing one.
        {"no libx265", all_tools, features_without("libx265"), full_order_without({"HEVC (x265)"})},
        {"no libaom", all_tools, features_without("libaom"), full_order_without({"AV1 (AOM)"})},
        {"no libx264, only VCEEncC",
         {.vceencc = true},
         features_without("libx264"),
         full_order_without(join({qsv, nv, {"AVC (x264)"}}))},
        {"no feature at all", {}, {}, {"GIF", "Copy"}},
        {"no feature, every tool",
         all_tools,
         {},
         full_order_without({"HEVC (x265)", "HEVC (NVENC)", "HEVC (Video Toolbox)", "H264 (Video Toolbox)", "AV1 (AOM)",
                             "AV1 (rav1e)", "AV1 (SVT AV1)", "AVIF (SVT AV1)", "AVC (x264)", "VP9", "WebP", "VVC",
                             "VAAPI HEVC", "VAAPI H264", "VAAPI VP9", "VAAPI MPEG2"})},
    };
    // The last argument turns developer mode off; with it on, the tools and features would not
    // matter.
    for (const auto& c : cases)
        EXPECT_EQ(names(korvane::offered_encoders(c.tools, c.features, false)), c.expected) << c.label;

    // Spelled out once: with only NVEncC its records stand second, before AOM and before x264.
    const Names only_nv = names(korvane::offered_encoders({.nvencc = true}, every_feature, false));
    // "HEVC (x265)" holds index 0. "HEVC (VCEEncC)" would come next but is not configured, so
    // NVEncC moves up from index 2 to 1.
    EXPECT_EQ(only_nv[1], "HEVC (NVEncC)");
    // Looks at the direct neighbour. If "AV1 (AOM)" were missing, find() would return end() and
    // the step back would land on the last name, so the check would fail without reading outside
    // the list. The name must not stand first, as there is nothing before it.
    EXPECT_EQ(*(std::find(only_nv.begin(), only_nv.end(), "AV1 (AOM)") - 1), "AV1 (NVEncC)");
    EXPECT_EQ(*(std::find(only_nv.begin(), only_nv.end(), "AVC (x264)") - 1), "AVC (NVEncC)");

    // The unfiltered registry has to be in the same order as a list with everything enabled.
    EXPECT_EQ(names(korvane::all_encoder_plugins()), full_order);
}

TEST(Registry, RequirementIsMetByTheWholeWordOnly) {
    // Longer words that begin with (or contain) a requirement, other cases and the raw switch.
    const std::vector<std::string> near_misses = {"libx2655",         "libx264-10bit", "libaom-av1", "librav1e2",
                                                  "libsvtav1enc",     "libvpx-vp9",    "libwebpmux", "libvvenc-dev",
                                                  "vaapi-drm",        "cuda-llvm-17",  "cuda",       "LIBX265",
                                                  "--enable-libx265", "videotoolbox2", " libx265"};
    // All near misses go in together, so one wrong match adds a name to the result, and that name
    // points to the word: an extra "VP9" would come from "libvpx-vp9".
    EXPECT_EQ(names(korvane::offered_encoders({}, near_misses, false)), (Names{"GIF", "Copy"}));

    // A shorter word does not satisfy a longer requirement either.
    EXPECT_EQ(names(korvane::offered_encoders({}, {"libx26", "libsvt", "cuda"}, false)), (Names{"GIF", "Copy"}));

    // The counterpart to the checks above: the exact word is accepted, which shows that the empty
    // results are not caused by rejecting everything.
    EXPECT_EQ(names(korvane::offered_encoders({}, {"libvpx"}, false)), (Names{"VP9", "GIF", "Copy"}));
}

TEST(Registry, InitEncodersReadsTheConfigurationAndFfmpegFlags) {
    kvtest::ConfigSandbox box;
    // The same object goes through three calls of init_encoders(), so the later comparisons also
    // show that records from an earlier call do not linger.
    korvane::Korvane k;
    // The fixture NVEncC64, QSVEncC64 and VCEEncC64 found on the search path.
    k.config = std::make_shared<korvane::Config>(box.config(true));
    // Has to stop the test on failure, because the next line dereferences the path.
    ASSERT_TRUE(k.config->nvencc && k.config->qsvencc && k.config->vceencc);
    EXPECT_EQ(k.config->nvencc->filename(), "NVEncC64");
    // Set by hand, so the outcome does not depend on the features of an installed FFmpeg.
    k.ffmpeg_config = every_feature;
    korvane::init_encoders(k, false);
    ASSERT_TRUE(k.encoders);
    EXPECT_EQ(names(k), full_order);

    // Only a path counts: a configured tool that reported no device is offered.
    k.config->nvencc.reset();
    // An empty path counts as not configured, just like the missing value above it.
    k.config->vceencc = std::filesystem::path{};
    // Nothing in this test creates that file, and QSVEncC is still expected in the list: the path
    // is not checked for existence here.
    k.config->qsvencc = box.root() / "missing" / "QSVEncC";
    EXPECT_TRUE(k.config->qsvencc_devices.json().empty());
    korvane::init_encoders(k, false);
    EXPECT_EQ(names(k), full_order_without(join({nv, vce})));

    // Without a configuration the tools count as not configured.
    k.config.reset();
    // The features are still set from above, so exactly the tools' nine records disappear and the
    // FFmpeg ones stay.
    korvane::init_encoders(k, false);
    EXPECT_EQ(names(k), fixed_order);
}

TEST(Registry, DeveloperModeOffersEveryRecord) {
    korvane::Korvane k;  // no configuration, no FFmpeg features
    korvane::init_encoders(k, true);
    EXPECT_EQ(names(k), full_order);
    // Developer mode overrides the arguments. Without it, this call would give six names: x265,
    // the three NVEncC records, "GIF" and "Copy".
    EXPECT_EQ(names(korvane::offered_encoders({.nvencc = true}, {"libx265"}, true)), full_order);
}

TEST(Registry, EachRecordCarriesItsSettingsRecordsName) {
    const auto& registry = korvane::all_encoder_plugins();
    // Equal sizes, together with the checks in the loop, make the pairing one to one: neither
    // table can hold an entry that the other lacks.
    EXPECT_EQ(registry.size(), korvane::setting_types.size());
    for (const korvane::SettingType* type : korvane::setting_types) {
        SCOPED_TRACE(std::string(type->key));
        const auto& plugin = type->plugin();
        EXPECT_EQ(plugin->name, type->name);
        // The name is kept in the plug-in, the settings type and a newly made settings record. All
        // three must agree, since a record is matched to its encoder by name.
        EXPECT_EQ(plugin->name, type->make()->name);
        // The lookup has to lead back to this very type, which also rules out two types sharing
        // one name.
        EXPECT_EQ(korvane::setting_type_for_name(plugin->name), type);
        // The registry holds the package's own record, not a copy, and offers each once.
        EXPECT_EQ(std::count(registry.begin(), registry.end(), plugin), 1);
    }
}

TEST(Registry, RecordValues) {
    using V = std::vector<std::string>;
    // The order inside these lists counts, because whole vectors are compared.
    const V standard = {".mkv", ".mp4", ".ts", ".mov", ".avi", ".mts", ".m2ts", ".m4v"};
    // The standard list with ".webm" inserted between ".mov" and ".avi".
    const V webm = {".mkv", ".mp4", ".ts", ".mov", ".webm", ".avi", ".mts", ".m2ts", ".m4v"};
    const V copy = {".mkv", ".mp4", ".ts", ".mov", ".webm", ".avi", ".mts", ".m2ts", ".m4v", ".gif", ".avif", ".webp"};
    const V avif = {".avif", ".avis", ".avifs"};
    // Three different states of audio_formats: no value, the list shared by the standalone tools,
    // and a value that is an empty list.
    enum Audio { ffmpeg_list, encc_list, empty_list };
    struct Row {
        std::string name;
        std::string requires_;  // empty: none
        V extensions;
        int step;
        std::string icon;      // inside the data folder
        // One letter per position, or "-" when off. "AS--O" means audio and subtitles on,
        // attachments and concatenation off, and source audio tracks only.
        std::string switches;  // audio, subtitles, attachments, concatenation, source audio only
        Audio audio;
    };
    // The rows are matched to the registry by index, so a new plug-in needs its row at the same
    // position.
    const std::vector<Row> rows = {
        {"HEVC (x265)", "libx265", standard, 1, "encoders/icon_x265.png", "ASTC-", ffmpeg_list},
        {"HEVC (VCEEncC)", "", standard, 1, "encoders/icon_vceencc.png", "AS--O", encc_list},
        {"HEVC (NVEncC)", "", standard, 1, "encoders/icon_nvencc.png", "AS--O", encc_list},
        {"HEVC (QSVEncC)", "", standard, 1, "encoders/icon_qsvencc.png", "AS--O", encc_list},
        {"HEVC (NVENC)", "cuda-llvm", standard, 1, "encoders/icon_nvenc.png", "ASTC-", ffmpeg_list},
        {"HEVC (Video Toolbox)", "videotoolbox", standard, 2, "encoders/icon_hevc_toolbox.png", "A--C-", ffmpeg_list},
        {"H264 (Video Toolbox)", "videotoolbox", standard, 2, "encoders/icon_h264_toolbox.png", "A--C-", ffmpeg_list},
        {"AV1 (QSVEncC)", "", webm, 1, "encoders/icon_qsvencc.png", "AS--O", encc_list},
        {"AV1 (NVEncC)", "", webm, 1, "encoders/icon_nvencc.png", "AS--O", encc_list},
        {"AV1 (VCEEncC)", "", webm, 1, "encoders/icon_vceencc.png", "AS--O", encc_list},
        {"AV1 (AOM)", "libaom", webm, 8, "encoders/icon_av1_aom.png", "ASTC-", ffmpeg_list},
        {"AV1 (rav1e)", "librav1e", webm, 8, "encoders/icon_rav1e.png", "ASTC-", ffmpeg_list},
        {"AV1 (SVT AV1)", "libsvtav1", webm, 8, "encoders/icon_svt_av1.png", "ASTC-", ffmpeg_list},
        {"AVIF (SVT AV1)", "libsvtav1", avif, 8, "encoders/icon_svt_av1.png", "-S-C-", ffmpeg_list},
        {"AVC (QSVEncC)", "", standard, 1, "encoders/icon_qsvencc.png", "AS--O", encc_list},
        {"AVC (NVEncC)", "", standard, 1, "encoders/icon_nvencc.png", "AS--O", encc_list},
        {"AVC (VCEEncC)", "", standard, 1, "encoders/icon_vceencc.png", "AS--O", encc_list},
        {"AVC (x264)", "libx264", standard, 1, "encoders/icon_x264.png", "ASTC-", ffmpeg_list},
        {"VP9", "libvpx", webm, 2, "encoders/icon_vp9.png", "A--C-", ffmpeg_list},
        {"GIF", "", {".gif"}, 1, "encoders/icon_gif.png", "-----", empty_list},
        {"WebP", "libwebp", {".webp"}, 2, "encoders/icon_webp.png", "---C-", empty_list},
        {"VVC", "libvvenc", standard, 1, "encoders/icon_vvc.png", "ASTC-", ffmpeg_list},
        {"VAAPI HEVC", "vaapi", webm, 8, "encoders/icon_vaapi.png", "ASTC-", ffmpeg_list},
        {"VAAPI H264", "vaapi", webm, 8, "encoders/icon_vaapi.png", "ASTC-", ffmpeg_list},
        {"VAAPI VP9", "vaapi", webm, 8, "encoders/icon_vaapi.png", "ASTC-", ffmpeg_list},
        {"VAAPI MPEG2", "vaapi", webm, 8, "encoders/icon_vaapi.png", "ASTC-", ffmpeg_list},
        {"Copy", "", copy, 1, "icons/black/rezu-copy.svg", "AST--", ffmpeg_list},
    };
    const auto& registry = korvane::all_encoder_plugins();
    // Must stop the test on a mismatch, since the loop indexes the registry by row number.
    ASSERT_EQ(registry.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        const auto& p = *registry[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(p.name, r.name);
        // A plug-in without a requirement is compared as an empty string, which is how the table
        // writes "none".
        EXPECT_EQ(p.requires_.value_or(""), r.requires_);
        EXPECT_EQ(p.video_extensions, r.extensions);
        EXPECT_EQ(p.video_dimension_divisor, r.step);
        // The following checks dereference the icon, so a missing one ends the test here.
        ASSERT_TRUE(p.icon);
        EXPECT_EQ(*p.icon, korvane::app_data_dir() / r.icon);
        EXPECT_TRUE(std::filesystem::is_regular_file(*p.icon)) << *p.icon;  // the encoder list shows it
        // Folding the five flags into one string lets a single failure show all of them side by
        // side.
        const std::string switches = std::string(p.enable_audio ? "A" : "-") + (p.enable_subtitles ? "S" : "-") +
                                     (p.enable_attachments ? "T" : "-") + (p.enable_concat ? "C" : "-") +
                                     (p.original_audio_tracks_only ? "O" : "-");
        EXPECT_EQ(switches, r.switches);
        switch (r.audio) {
            case ffmpeg_list:
                // No value at all is expected here, which is not the same as the empty list below.
                EXPECT_FALSE(p.audio_formats);
                break;
            case encc_list:
                EXPECT_EQ(p.audio_formats, korvane::encc_audio_formats());
                break;
            case empty_list:
                // An optional without a value does not equal an empty vector, so this passes only
                // if the plug-in really holds an empty list.
                EXPECT_EQ(p.audio_formats, V{});
                break;
        }
        // Only checks that a build function is set; it is not called here.
        EXPECT_TRUE(p.build);
    }

    const auto& formats = korvane::encc_audio_formats();
    EXPECT_EQ(formats.size(), 75u);
    // A set drops duplicates, so an unchanged size of 75 proves that the names are distinct.
    EXPECT_EQ(std::set<std::string>(formats.begin(), formats.end()).size(), 75u);
    EXPECT_EQ(formats.front(), "aac");
    // A fixed point inside the list: together with the first and last entries it catches an
    // insertion paired with a removal that keeps the count at 75 but shifts this position.
    EXPECT_EQ(formats[27], "libwavpack");
    EXPECT_EQ(formats.back(), "wmav2");
}

TEST(Registry, PanelFactoriesAreFoundByEncoderName) {
    // The GUI's factory type is its own; a plain callable stands in for it here.
    korvane::SettingsPanelFactories<std::function<std::string()>> factories;
    // find() returns a pointer that is null for an unknown name, so callers have to test it before
    // calling through it.
    EXPECT_EQ(factories.find("HEVC (NVEncC)"), nullptr);
    // The two NVEncC packages share a panel class name but not an encoder name.
    factories.attach("HEVC (NVEncC)", [] { return std::string("hevc panel"); });
    factories.attach("AV1 (NVEncC)", [] { return std::string("av1 panel"); });
    // Attaching under a name already in use replaces the earlier factory, which is why three calls
    // leave two entries.
    factories.attach("HEVC (NVEncC)", [] { return std::string("new hevc panel"); });
    ASSERT_NE(factories.find("HEVC (NVEncC)"), nullptr);
    EXPECT_EQ((*factories.find("HEVC (NVEncC)"))(), "new hevc panel");
    EXPECT_EQ((*factories.find("AV1 (NVEncC)"))(), "av1 panel");
    EXPECT_EQ(factories.size(), 2u);
}
