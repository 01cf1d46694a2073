#pragma once
// The "AV1 (rav1e)" plug-in record.

#include <memory>

#include "korvane/encoders/common/plugin.h"

namespace korvane::encoders::rav1e {

// Built on first use; its icon is resolved in the data folder then.
const std::shared_ptr<const EncoderPlugin>& plugin();

}  // namespace korvane::encoders::rav1e
