#pragma once
// The encoder registry: the plug-in records of the encoder list in its
// offering order, and the start-up task that picks the ones this installation
// can offer into `encoders` of the state record. The registry is built once per GUI process,
// before the main window, and never rebuilt.

#include <memory>
#include <string>
#include <vector>

#include "korvane/base/environment.h"
#include "korvane/encoders/common/plugin.h"
#include "korvane/models/config.h"
#include "korvane/models/korvane.h"

namespace korvane {

using PluginList = std::vector<std::shared_ptr<const EncoderPlugin>>;

// Every record, in registry order when every tool is configured and FFmpeg
// has every feature.
const PluginList& all_encoder_plugins();

// The standalone tools whose path the configuration names.
struct StandaloneTools {
    bool qsvencc = false;
    bool nvencc = false;
    bool vceencc = false;
};
StandaloneTools configured_tools(const Config& config);

// The offered records in offering order: the fixed list, the configured
// tools' records inserted (all nine in developer mode), then every record
// dropped whose required feature is not one of `ffmpeg_features` word for
// word (none dropped in developer mode).
PluginList offered_encoders(const StandaloneTools& tools, const std::vector<std::string>& ffmpeg_features,
                            bool developer_mode);

// The start-up task "Initialize Encoders": reads the configuration's tool
// paths and `ffmpeg_config` of the state record, and stores the offered
// records in `encoders` by display name. Developer mode is injectable for tests.
void init_encoders(Korvane& korvane, bool developer_mode = devmode());

}  // namespace korvane
