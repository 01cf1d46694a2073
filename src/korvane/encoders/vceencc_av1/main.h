#pragma once
// The "AV1 (VCEEncC)" encoder: its declaration and plug-in record.

#include <memory>

#include "korvane/encoders/common/plugin.h"
#include "korvane/models/encc_settings.h"

namespace korvane::encoders::vceencc_av1 {

// Built on first use; its icon is resolved in the data folder then.
const std::shared_ptr<const EncoderPlugin>& plugin();

// The encoder, declared once: its settings record (with the profile key and
// the display name), its plug-in record and its tool.
using Declaration = EncoderDeclaration<VCEEncCAV1Settings, &plugin, StandaloneTool::vceencc>;

}  // namespace korvane::encoders::vceencc_av1
