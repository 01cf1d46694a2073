#pragma once
// The "HEVC (NVEncC)" plug-in record.

#include <memory>

#include "korvane/encoders/common/plugin.h"

namespace korvane::encoders::nvencc_hevc {

// Built on first use; its icon is resolved in the data folder then.
const std::shared_ptr<const EncoderPlugin>& plugin();

}  // namespace korvane::encoders::nvencc_hevc
