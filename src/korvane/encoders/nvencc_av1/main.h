#pragma once
// The "AV1 (NVEncC)" plug-in record.

#include <memory>

#include "korvane/encoders/common/plugin.h"

namespace korvane::encoders::nvencc_av1 {

// Built on first use; its icon is resolved in the data folder then.
const std::shared_ptr<const EncoderPlugin>& plugin();

}  // namespace korvane::encoders::nvencc_av1
