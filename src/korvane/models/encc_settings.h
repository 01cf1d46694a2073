/*
 * Defines the option records of nine encoder variants, three per tool, with their defaults,
 * display names and profile keys. Each concrete type passes itself as D up a chain of templates
 * ending in EncoderSettings, so that SettingsRecord can dump, read, assign and clone through that
 * type's own table. The tool-wide templates hold the shared members, while the table decides what
 * is stored and in what order. A new member therefore needs both a declaration and a KV_FIELD
 * entry.
 */
#pragma once
// Settings records of the standalone hardware encoders NVEncC, QSVEncC and
// VCEEncC (HEVC, AV1 and AVC each). A `cqp` stored as text is read as a whole number.

#include <optional>
#include <string>

#include "korvane/models/encoder_settings.h"

namespace korvane {

// ---- NVEncC ----------------------------------------------------------------

// Fields every NVEncC record has, in the HEVC record's order up to `mv_precision`.
template <class D>
struct NVEncCRecord : SettingsRecord<D> {
    explicit NVEncCRecord(std::string_view display_name) : SettingsRecord<D>(display_name) {}
    std::string preset = "quality";
    std::string profile = "auto";
    // A new record starts with a bitrate and no `cqp`. Both are optional, so either one can be
    // stored as absent.
    std::optional<std::string> bitrate = "5000k";
    std::optional<Number> cqp;
    std::string aq = "off";
    int aq_strength = 0;
    // A whole number here, while the QSVEncC records keep `lookahead` as text, so code serving
    // both tools has to handle two types.
    std::optional<int> lookahead;
    std::string tier = "high";
    std::optional<std::string> level;
    std::string hdr10plus_metadata;
    std::string multipass = "2pass-full";
    std::string mv_precision = "Auto";
    // Separate texts for I, P and B, unset by default. The table lists each of the nine values as
    // its own field, so one can be set without the others.
    std::optional<std::string> init_q_i, init_q_p, init_q_b;
    std::optional<std::string> min_q_i, min_q_p, min_q_b;
    std::optional<std::string> max_q_i, max_q_p, max_q_b;
    std::optional<std::string> vbr_target;
    // The members from here to `decoder` stay out of the shared head list because the AVC table
    // orders them differently from the HEVC and AV1 table.
    std::optional<std::string> b_frames;
    std::string b_ref_mode = "disabled";
    std::optional<std::string> ref;
    bool metrics = false;
    int device = 0;
    std::string decoder = "Auto";
};

// The common start of the three NVEncC tables. It is a macro so that its entries are bound to the
// record type of the table they are expanded in. `name` has to stay first, right behind the four
// base fields, and reordering entries changes the dump order of all three records.
#define KV_NVENCC_HEAD_FIELDS                                                                                    \
    KV_FIELD(name), KV_FIELD(preset), KV_FIELD(profile), KV_FIELD(bitrate), KV_FIELD(cqp, records::text_to_whole), \
        KV_FIELD(aq), KV_FIELD(aq_strength), KV_FIELD(lookahead), KV_FIELD(tier), KV_FIELD(level),               \
        KV_FIELD(hdr10plus_metadata), KV_FIELD(multipass), KV_FIELD(mv_precision), KV_FIELD(init_q_i),         \
        KV_FIELD(init_q_p), KV_FIELD(init_q_b), KV_FIELD(min_q_i), KV_FIELD(min_q_p), KV_FIELD(min_q_b),         \
        KV_FIELD(max_q_i), KV_FIELD(max_q_p), KV_FIELD(max_q_b), KV_FIELD(vbr_target)

// HEVC and AV1 share one layout.
template <class D>
struct NVEncCTenBitRecord : NVEncCRecord<D> {
    using NVEncCRecord<D>::NVEncCRecord;
    bool force_ten_bit = false;
    bool copy_hdr10 = false;

    // The table is built for D, a template parameter here, and `Self` gives the KV_FIELD entries
    // that type. D is still incomplete while this base is instantiated, so the table may only be
    // asked for once D is fully defined.
    static constexpr auto record_table() {
        using Self = D;
        // The base table comes first: a dump runs from `max_muxing_queue_size` through
        // `extra_both_passes` to `name`, `preset` and the rest, ending with `copy_hdr10`.
        return records::extend(EncoderSettings::record_table(), D::type_name, KV_NVENCC_HEAD_FIELDS,
                               KV_FIELD(b_frames), KV_FIELD(b_ref_mode), KV_FIELD(ref), KV_FIELD(metrics),
                               KV_FIELD(force_ten_bit), KV_FIELD(device), KV_FIELD(decoder), KV_FIELD(copy_hdr10));
    }
};

// The HEVC record, which the type's name does not say; `key` and `display_name` do.
struct NVEncCSettings : NVEncCTenBitRecord<NVEncCSettings> {
    // Profiles store the record under this key, so a changed key would no longer match settings
    // already saved.
    static constexpr std::string_view key = "nvencc_hevc";
    // Serves as the default of `name` and as the text load_encoder_settings looks for when it
    // picks a type, so it has to be unique among the records.
    static constexpr std::string_view display_name = "HEVC (NVEncC)";
    // The inherited record_table reads D::type_name, so a record using this layout has to declare
    // it.
    static constexpr std::string_view type_name = "NVEncCSettings";
    // `display_name` is a static constant, so it can be handed to the base before any member of
    // this object exists.
    NVEncCSettings() : NVEncCTenBitRecord(display_name) {}
};

// Same members, defaults and table layout as the HEVC record. Being a type of its own lets
// AnySettings::as tell the two apart.
struct NVEncCAV1Settings : NVEncCTenBitRecord<NVEncCAV1Settings> {
    static constexpr std::string_view key = "nvencc_av1";
    static constexpr std::string_view display_name = "AV1 (NVEncC)";
    static constexpr std::string_view type_name = "NVEncCAV1Settings";
    NVEncCAV1Settings() : NVEncCTenBitRecord(display_name) {}
};

struct NVEncCAVCSettings : NVEncCRecord<NVEncCAVCSettings> {
    static constexpr std::string_view key = "nvencc_avc";
    static constexpr std::string_view display_name = "AVC (NVEncC)";
    NVEncCAVCSettings() : NVEncCRecord(display_name) {}

    // Behind the shared head, `ref` and `metrics` come before `b_frames` and `b_ref_mode`, the
    // reverse of the HEVC and AV1 table.
    KV_RECORD_EXTENDS(NVEncCAVCSettings, EncoderSettings, KV_NVENCC_HEAD_FIELDS, KV_FIELD(ref), KV_FIELD(metrics),
                      KV_FIELD(b_frames), KV_FIELD(b_ref_mode), KV_FIELD(device), KV_FIELD(decoder))
};

#undef KV_NVENCC_HEAD_FIELDS

// ---- QSVEncC ---------------------------------------------------------------

template <class D>
struct QSVEncCRecord : SettingsRecord<D> {
    explicit QSVEncCRecord(std::string_view display_name) : SettingsRecord<D>(display_name) {}
    std::string preset = "best";
    std::optional<std::string> bitrate = "5000k";
    std::optional<Number> cqp;
    std::optional<std::string> lookahead;
    std::optional<std::string> level;
    std::optional<std::string> min_q_i, min_q_p, min_q_b;
    std::optional<std::string> max_q_i, max_q_p, max_q_b;
    std::optional<std::string> b_frames;
    std::optional<std::string> ref;
    bool metrics = false;
    // Part of the common record, so the AVC variant has it too, unlike in NVEncC, where it belongs
    // to HEVC and AV1 alone.
    bool force_ten_bit = false;
    std::string qp_mode = "cqp";
    std::string decoder = "Auto";
    bool adapt_ref = false;
    bool adapt_cqm = false;
    bool adapt_ltr = false;
};

// Starts after `level` because the entries before it differ: HEVC and AV1 put `hdr10plus_metadata`
// there, and AVC adds `profile` behind `preset`.
#define KV_QSVENCC_Q_TO_DECODER_FIELDS                                                                   \
    KV_FIELD(min_q_i), KV_FIELD(min_q_p), KV_FIELD(min_q_b), KV_FIELD(max_q_i), KV_FIELD(max_q_p),     \
        KV_FIELD(max_q_b), KV_FIELD(b_frames), KV_FIELD(ref), KV_FIELD(metrics), KV_FIELD(force_ten_bit), \
        KV_FIELD(qp_mode), KV_FIELD(decoder), KV_FIELD(adapt_ref), KV_FIELD(adapt_cqm), KV_FIELD(adapt_ltr)

// HEVC and AV1 share one layout.
template <class D>
struct QSVEncCHDRRecord : QSVEncCRecord<D> {
    using QSVEncCRecord<D>::QSVEncCRecord;
    std::string hdr10plus_metadata;
    bool copy_hdr10 = false;

    // As in the NVEncC layout, D and its `type_name` must be complete before this is used.
    static constexpr auto record_table() {
        using Self = D;
        return records::extend(EncoderSettings::record_table(), D::type_name, KV_FIELD(name), KV_FIELD(preset),
                               KV_FIELD(bitrate), KV_FIELD(cqp, records::text_to_whole), KV_FIELD(lookahead),
                               KV_FIELD(level), KV_FIELD(hdr10plus_metadata), KV_QSVENCC_Q_TO_DECODER_FIELDS,
                               KV_FIELD(copy_hdr10));
    }
};

struct QSVEncCSettings : QSVEncCHDRRecord<QSVEncCSettings> {
    static constexpr std::string_view key = "qsvencc_hevc";
    static constexpr std::string_view display_name = "HEVC (QSVEncC)";
    static constexpr std::string_view type_name = "QSVEncCSettings";
    QSVEncCSettings() : QSVEncCHDRRecord(display_name) {}
};

struct QSVEncCAV1Settings : QSVEncCHDRRecord<QSVEncCAV1Settings> {
    static constexpr std::string_view key = "qsvencc_av1";
    static constexpr std::string_view display_name = "AV1 (QSVEncC)";
    static constexpr std::string_view type_name = "QSVEncCAV1Settings";
    QSVEncCAV1Settings() : QSVEncCHDRRecord(display_name) {}
};

// The type says H264 but the key says avc; stored profiles go by the key.
struct QSVEncCH264Settings : QSVEncCRecord<QSVEncCH264Settings> {
    static constexpr std::string_view key = "qsvencc_avc";
    static constexpr std::string_view display_name = "AVC (QSVEncC)";
    QSVEncCH264Settings() : QSVEncCRecord(display_name) {}
    // Declared behind the inherited members yet listed right after `preset`: the table alone sets
    // the stored order.
    std::string profile = "auto";

    KV_RECORD_EXTENDS(QSVEncCH264Settings, EncoderSettings, KV_FIELD(name), KV_FIELD(preset), KV_FIELD(profile),
                      KV_FIELD(bitrate), KV_FIELD(cqp, records::text_to_whole), KV_FIELD(lookahead), KV_FIELD(level),
                      KV_QSVENCC_Q_TO_DECODER_FIELDS)
};

#undef KV_QSVENCC_Q_TO_DECODER_FIELDS

// ---- VCEEncC ---------------------------------------------------------------

template <class D>
struct VCEEncCRecord : SettingsRecord<D> {
    // The default preset is an argument because it differs by codec: "slow" for HEVC and AVC,
    // "slower" for AV1. `preset` has no initializer of its own, so it gets its value here.
    VCEEncCRecord(std::string_view display_name, std::string default_preset)
        : SettingsRecord<D>(display_name), preset(std::move(default_preset)) {}
    std::string preset;
    std::optional<std::string> bitrate = "5000k";
    std::optional<Number> cqp;
    std::optional<std::string> level;
    std::string hdr10plus_metadata;
    std::string mv_precision = "q-pel";
    std::optional<std::string> min_q;
    std::optional<std::string> max_q;
    std::optional<std::string> b_frames;
    std::optional<std::string> ref;
    bool metrics = false;
    bool pre_encode = false;
    // Off by default, although several `pa_` members below start with values. They are stored
    // whether this is on or off.
    bool pre_analysis = false;
    bool vbaq = false;
    std::string decoder = "Auto";
    int device = 0;
    std::string pa_sc = "medium";
    std::string pa_ss = "high";
    std::string pa_activity_type = "y";
    std::string pa_caq_strength = "medium";
    std::optional<int> pa_initqpsc;
    std::optional<int> pa_lookahead;
    std::optional<int> pa_fskip_maxqp = 35;  // unset: the tool's own threshold
    bool pa_ltr = true;
    std::optional<std::string> pa_paq;
    std::optional<int> pa_taq;
    std::optional<std::string> pa_motion_quality;
    std::optional<std::string> output_depth;
};

// Starts at `device`, not `decoder`, because the AV1 table places `bitrate_mode` between those
// two.
#define KV_VCEENCC_DEVICE_TO_DEPTH_FIELDS                                                                  \
    KV_FIELD(device), KV_FIELD(pa_sc), KV_FIELD(pa_ss), KV_FIELD(pa_activity_type), KV_FIELD(pa_caq_strength), \
        KV_FIELD(pa_initqpsc), KV_FIELD(pa_lookahead), KV_FIELD(pa_fskip_maxqp), KV_FIELD(pa_ltr),           \
        KV_FIELD(pa_paq), KV_FIELD(pa_taq), KV_FIELD(pa_motion_quality), KV_FIELD(output_depth)

struct VCEEncCSettings : VCEEncCRecord<VCEEncCSettings> {
    static constexpr std::string_view key = "vceencc_hevc";
    static constexpr std::string_view display_name = "HEVC (VCEEncC)";
    VCEEncCSettings() : VCEEncCRecord(display_name, "slow") {}
    std::string tier = "high";
    // Declared by the HEVC and AV1 records separately, as the AVC record has no such field.
    std::optional<std::string> vbr_target;
    bool copy_hdr10 = false;

    KV_RECORD_EXTENDS(VCEEncCSettings, EncoderSettings, KV_FIELD(name), KV_FIELD(preset), KV_FIELD(bitrate),
                      KV_FIELD(cqp, records::text_to_whole), KV_FIELD(tier), KV_FIELD(level),
                      KV_FIELD(hdr10plus_metadata), KV_FIELD(mv_precision), KV_FIELD(min_q), KV_FIELD(max_q),
                      KV_FIELD(vbr_target), KV_FIELD(b_frames), KV_FIELD(ref), KV_FIELD(metrics),
                      KV_FIELD(pre_encode), KV_FIELD(pre_analysis), KV_FIELD(vbaq), KV_FIELD(decoder),
                      KV_VCEENCC_DEVICE_TO_DEPTH_FIELDS, KV_FIELD(copy_hdr10))
};

struct VCEEncCAV1Settings : VCEEncCRecord<VCEEncCAV1Settings> {
    static constexpr std::string_view key = "vceencc_av1";
    static constexpr std::string_view display_name = "AV1 (VCEEncC)";
    VCEEncCAV1Settings() : VCEEncCRecord(display_name, "slower") {}
    std::optional<std::string> vbr_target;
    // Found in the AV1 record alone, which in turn has no `tier`.
    std::string bitrate_mode = "vbr";
    bool copy_hdr10 = false;

    KV_RECORD_EXTENDS(VCEEncCAV1Settings, EncoderSettings, KV_FIELD(name), KV_FIELD(preset), KV_FIELD(bitrate),
                      KV_FIELD(cqp, records::text_to_whole), KV_FIELD(level), KV_FIELD(hdr10plus_metadata),
                      KV_FIELD(mv_precision), KV_FIELD(min_q), KV_FIELD(max_q), KV_FIELD(vbr_target),
                      KV_FIELD(b_frames), KV_FIELD(ref), KV_FIELD(metrics), KV_FIELD(pre_encode),
                      KV_FIELD(pre_analysis), KV_FIELD(vbaq), KV_FIELD(decoder), KV_FIELD(bitrate_mode),
                      KV_VCEENCC_DEVICE_TO_DEPTH_FIELDS, KV_FIELD(copy_hdr10))
};

struct VCEEncCAVCSettings : VCEEncCRecord<VCEEncCAVCSettings> {
    static constexpr std::string_view key = "vceencc_avc";
    static constexpr std::string_view display_name = "AVC (VCEEncC)";
    VCEEncCAVCSettings() : VCEEncCRecord(display_name, "slow") {}
    // Capitalized here, while the NVEncC and QSVEncC records use "auto". Text comparison is
    // case-sensitive, so the two defaults are not interchangeable.
    std::string profile = "Auto";
    std::string tier = "high";

    // With no `copy_hdr10` in this record, the table ends with the shared list, at `output_depth`.
    KV_RECORD_EXTENDS(VCEEncCAVCSettings, EncoderSettings, KV_FIELD(name), KV_FIELD(preset), KV_FIELD(profile),
                      KV_FIELD(bitrate), KV_FIELD(cqp, records::text_to_whole), KV_FIELD(tier), KV_FIELD(level),
                      KV_FIELD(hdr10plus_metadata), KV_FIELD(mv_precision), KV_FIELD(min_q), KV_FIELD(max_q),
                      KV_FIELD(b_frames), KV_FIELD(ref), KV_FIELD(metrics), KV_FIELD(pre_encode),
                      KV_FIELD(pre_analysis), KV_FIELD(vbaq), KV_FIELD(decoder), KV_VCEENCC_DEVICE_TO_DEPTH_FIELDS)
};

#undef KV_VCEENCC_DEVICE_TO_DEPTH_FIELDS

// Their code is compiled once, in encc_settings.cpp.
KV_SETTINGS_RECORD_CODE_ELSEWHERE(NVEncCSettings)
KV_SETTINGS_RECORD_CODE_ELSEWHERE(NVEncCAV1Settings)
KV_SETTINGS_RECORD_CODE_ELSEWHERE(NVEncCAVCSettings)
KV_SETTINGS_RECORD_CODE_ELSEWHERE(QSVEncCSettings)
KV_SETTINGS_RECORD_CODE_ELSEWHERE(QSVEncCAV1Settings)
KV_SETTINGS_RECORD_CODE_ELSEWHERE(QSVEncCH264Settings)
KV_SETTINGS_RECORD_CODE_ELSEWHERE(VCEEncCSettings)
KV_SETTINGS_RECORD_CODE_ELSEWHERE(VCEEncCAV1Settings)
KV_SETTINGS_RECORD_CODE_ELSEWHERE(VCEEncCAVCSettings)

}  // namespace korvane
