#pragma once
// The command line shared by the four VA-API encoders: the device options
// before the input, the VA-API filter graph, the encoder's options and one
// pass by bitrate or QP.

#include <string>
#include <vector>

#include "korvane/encoders/common/builder_support.h"
#include "korvane/models/ffmpeg_settings.h"

namespace korvane {

// "-init_hw_device vaapi=hwdev:<device> -hwaccel vaapi -hwaccel_device hwdev
// -hwaccel_output_format vaapi"
std::string vaapi_input_options(const std::string& device);

// One command "bitrate" or "QP"; empty without either. The QP is "-qp" for
// H.264 and HEVC and "-global_quality:v" for VP9 and MPEG-2, which have no
// "-qp". The H.264 and HEVC records also carry the queue depth, access-unit
// delimiters and level.
template <class Settings>
std::vector<Command> build_vaapi(const Korvane& korvane, const BuildContext& context, const std::string& encoder);

extern template std::vector<Command> build_vaapi<VAAPIH264Settings>(const Korvane&, const BuildContext&,
                                                                    const std::string&);
extern template std::vector<Command> build_vaapi<VAAPIHEVCSettings>(const Korvane&, const BuildContext&,
                                                                    const std::string&);
extern template std::vector<Command> build_vaapi<VAAPIVP9Settings>(const Korvane&, const BuildContext&,
                                                                   const std::string&);
extern template std::vector<Command> build_vaapi<VAAPIMPEG2Settings>(const Korvane&, const BuildContext&,
                                                                     const std::string&);

}  // namespace korvane
