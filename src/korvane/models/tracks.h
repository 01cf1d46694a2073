#pragma once
// The output tracks chosen for one video: audio, subtitle and attachment.

#include <filesystem>
#include <optional>
#include <string>

#include "korvane/models/record.h"
#include "korvane/models/tessel.h"

namespace korvane {

struct AudioTrack {
    // Defaulted in the unit beside this header, like VideoSettings.
    AudioTrack();
    AudioTrack(const AudioTrack&);
    AudioTrack(AudioTrack&&) noexcept;
    AudioTrack& operator=(const AudioTrack&);
    AudioTrack& operator=(AudioTrack&&) noexcept;
    ~AudioTrack();

    int index = 0;   // the source stream's index in the probe result (required when stored)
    int outdex = 0;  // the output stream's number; audio tracks follow the video from 1 (required)
    std::string codec;
    std::optional<std::string> downmix;  // a channel-layout name; none or "No Downmix" keeps the layout
    std::string title;
    std::string language;
    std::optional<int> conversion_aq;  // quality step 0 to 9 when no bitrate is given
    std::optional<std::string> conversion_bitrate;  // without a unit it counts as kilobits
    std::string conversion_codec;  // empty or "none" copies the stream
    std::optional<std::string> profile;
    bool enabled = true;
    bool original = false;
    int channels = 2;
    std::string friendly_info;
    std::optional<Tessel> raw_info;
    FlagMap dispositions;

    KV_RECORD(AudioTrack, KV_FIELD(index, records::required), KV_FIELD(outdex, records::required), KV_FIELD(codec),
              KV_FIELD(downmix), KV_FIELD(title), KV_FIELD(language), KV_FIELD(conversion_aq),
              KV_FIELD(conversion_bitrate), KV_FIELD(conversion_codec), KV_FIELD(profile), KV_FIELD(enabled),
              KV_FIELD(original), KV_FIELD(channels), KV_FIELD(friendly_info), KV_FIELD(raw_info),
              KV_FIELD(dispositions))
};

struct SubtitleTrack {
    int index = 0;   // required when stored
    int outdex = 0;  // required when stored
    std::optional<std::string> disposition = "";
    bool burn_in = false;
    std::string language;
    std::string subtitle_type;  // "text" or "picture"
    FlagMap dispositions;
    bool enabled = true;
    std::string long_name;
    std::optional<Tessel> raw_info;

    KV_RECORD(SubtitleTrack, KV_FIELD(index, records::required), KV_FIELD(outdex, records::required),
              KV_FIELD(disposition), KV_FIELD(burn_in), KV_FIELD(language), KV_FIELD(subtitle_type),
              KV_FIELD(dispositions), KV_FIELD(enabled), KV_FIELD(long_name), KV_FIELD(raw_info))
};

struct AttachmentTrack {
    int outdex = 0;  // required when stored
    std::optional<int> index;
    std::string attachment_type = "cover";
    std::optional<std::filesystem::path> file_path;
    std::optional<std::string> filename;  // "cover", "cover_land", "small_cover" or "small_cover_land"

    KV_RECORD(AttachmentTrack, KV_FIELD(outdex, records::required), KV_FIELD(index), KV_FIELD(attachment_type),
              KV_FIELD(file_path), KV_FIELD(filename))
};

// Their code is compiled once, in tracks.cpp.
KV_RECORD_CODE_ELSEWHERE(AudioTrack)
KV_RECORD_CODE_ELSEWHERE(SubtitleTrack)
KV_RECORD_CODE_ELSEWHERE(AttachmentTrack)

}  // namespace korvane
