#pragma once
// The "HEVC (x265)" encoder: its declaration and plug-in record.

#include <memory>

#include "korvane/encoders/common/plugin.h"
#include "korvane/models/ffmpeg_settings.h"

namespace korvane::encoders::hevc_x265 {

// Built on first use; its icon is resolved in the data folder then.
const std::shared_ptr<const EncoderPlugin>& plugin();

// The encoder, declared once: its settings record (with the profile key and
// the display name) and its plug-in record.
using Declaration = EncoderDeclaration<x265Settings, &plugin>;

}  // namespace korvane::encoders::hevc_x265
