#pragma once
// The command lines shared by the two VideoToolbox encoders, which differ
// only in FFmpeg's encoder name.

#include <string>
#include <vector>

#include "korvane/encoders/common/builder_support.h"
#include "korvane/models/ffmpeg_settings.h"

namespace korvane {

// Two bitrate passes with a bitrate, else one "-q:v" pass.
template <class Settings>
std::vector<Command> build_videotoolbox(const Korvane& korvane, const BuildContext& context,
                                        const std::string& encoder);

extern template std::vector<Command> build_videotoolbox<H264VideoToolboxSettings>(const Korvane&, const BuildContext&,
                                                                                  const std::string&);
extern template std::vector<Command> build_videotoolbox<HEVCVideoToolboxSettings>(const Korvane&, const BuildContext&,
                                                                                  const std::string&);

}  // namespace korvane
