#pragma once
// The "AVC (VCEEncC)" plug-in record.

#include <memory>

#include "korvane/encoders/common/plugin.h"

namespace korvane::encoders::vceencc_avc {

// Built on first use; its icon is resolved in the data folder then.
const std::shared_ptr<const EncoderPlugin>& plugin();

}  // namespace korvane::encoders::vceencc_avc
