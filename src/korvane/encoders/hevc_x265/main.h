#pragma once
// The "HEVC (x265)" plug-in record.

#include <memory>

#include "korvane/encoders/common/plugin.h"

namespace korvane::encoders::hevc_x265 {

// Built on first use; its icon is resolved in the data folder then.
const std::shared_ptr<const EncoderPlugin>& plugin();

}  // namespace korvane::encoders::hevc_x265
