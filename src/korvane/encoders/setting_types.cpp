#include "korvane/encoders/setting_types.h"

#include "korvane/encoders/av1_aom/main.h"
#include "korvane/encoders/avc_x264/main.h"
#include "korvane/encoders/copy/main.h"
#include "korvane/encoders/ffmpeg_hevc_nvenc/main.h"
#include "korvane/encoders/gif/main.h"
#include "korvane/encoders/h264_videotoolbox/main.h"
#include "korvane/encoders/hevc_videotoolbox/main.h"
#include "korvane/encoders/hevc_x265/main.h"
#include "korvane/encoders/nvencc_av1/main.h"
#include "korvane/encoders/nvencc_avc/main.h"
#include "korvane/encoders/nvencc_hevc/main.h"
#include "korvane/encoders/qsvencc_av1/main.h"
#include "korvane/encoders/qsvencc_avc/main.h"
#include "korvane/encoders/qsvencc_hevc/main.h"
#include "korvane/encoders/rav1e/main.h"
#include "korvane/encoders/svt_av1/main.h"
#include "korvane/encoders/svt_av1_avif/main.h"
#include "korvane/encoders/vaapi_h264/main.h"
#include "korvane/encoders/vaapi_hevc/main.h"
#include "korvane/encoders/vaapi_mpeg2/main.h"
#include "korvane/encoders/vaapi_vp9/main.h"
#include "korvane/encoders/vceencc_av1/main.h"
#include "korvane/encoders/vceencc_avc/main.h"
#include "korvane/encoders/vceencc_hevc/main.h"
#include "korvane/encoders/vp9/main.h"
#include "korvane/encoders/vvc/main.h"
#include "korvane/encoders/webp/main.h"

namespace korvane {

namespace {

template <class D>
constexpr SettingType entry() {
    using T = typename D::Settings;
    return {D::key, D::display_name, T::record_table().name, [] { return AnySettings(T{}); },
            [](const ordered_json& stored) { return AnySettings(records::load<T>(stored)); }, &D::plugin};
}

}  // namespace

namespace enc = encoders;

// Constant-initialised, so other units may use it during their own start-up.
constinit const std::array<SettingType, 27> setting_types = {
    entry<enc::hevc_x265::Declaration>(),
    entry<enc::avc_x264::Declaration>(),
    entry<enc::rav1e::Declaration>(),
    entry<enc::svt_av1::Declaration>(),
    entry<enc::vp9::Declaration>(),
    entry<enc::av1_aom::Declaration>(),
    entry<enc::gif::Declaration>(),
    entry<enc::webp::Declaration>(),
    entry<enc::copy::Declaration>(),
    entry<enc::ffmpeg_hevc_nvenc::Declaration>(),
    entry<enc::qsvencc_hevc::Declaration>(),
    entry<enc::qsvencc_av1::Declaration>(),
    entry<enc::qsvencc_avc::Declaration>(),
    entry<enc::nvencc_hevc::Declaration>(),
    entry<enc::nvencc_av1::Declaration>(),
    entry<enc::nvencc_avc::Declaration>(),
    entry<enc::vceencc_hevc::Declaration>(),
    entry<enc::vceencc_av1::Declaration>(),
    entry<enc::vceencc_avc::Declaration>(),
    entry<enc::hevc_videotoolbox::Declaration>(),
    entry<enc::h264_videotoolbox::Declaration>(),
    entry<enc::svt_av1_avif::Declaration>(),
    entry<enc::vvc::Declaration>(),
    entry<enc::vaapi_h264::Declaration>(),
    entry<enc::vaapi_hevc::Declaration>(),
    entry<enc::vaapi_vp9::Declaration>(),
    entry<enc::vaapi_mpeg2::Declaration>(),
};

const SettingType* find_setting_type(std::string_view key) {
    for (const auto& t : setting_types)
        if (t.key == key) return &t;
    return nullptr;
}

const SettingType* setting_type_for_name(std::string_view name) {
    for (const auto& t : setting_types)
        if (t.name == name) return &t;
    return nullptr;
}

}  // namespace korvane
