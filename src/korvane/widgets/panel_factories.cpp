#include "korvane/widgets/panel_factories.h"

#include "korvane/encoders/av1_aom/settings_panel.h"
#include "korvane/encoders/avc_x264/settings_panel.h"
#include "korvane/encoders/copy/settings_panel.h"
#include "korvane/encoders/ffmpeg_hevc_nvenc/settings_panel.h"
#include "korvane/encoders/gif/settings_panel.h"
#include "korvane/encoders/h264_videotoolbox/settings_panel.h"
#include "korvane/encoders/hevc_videotoolbox/settings_panel.h"
#include "korvane/encoders/hevc_x265/settings_panel.h"
#include "korvane/encoders/nvencc_av1/settings_panel.h"
#include "korvane/encoders/nvencc_avc/settings_panel.h"
#include "korvane/encoders/nvencc_hevc/settings_panel.h"
#include "korvane/encoders/qsvencc_av1/settings_panel.h"
#include "korvane/encoders/qsvencc_avc/settings_panel.h"
#include "korvane/encoders/qsvencc_hevc/settings_panel.h"
#include "korvane/encoders/rav1e/settings_panel.h"
#include "korvane/encoders/svt_av1/settings_panel.h"
#include "korvane/encoders/svt_av1_avif/settings_panel.h"
#include "korvane/encoders/vaapi_h264/settings_panel.h"
#include "korvane/encoders/vaapi_hevc/settings_panel.h"
#include "korvane/encoders/vaapi_mpeg2/settings_panel.h"
#include "korvane/encoders/vaapi_vp9/settings_panel.h"
#include "korvane/encoders/vceencc_av1/settings_panel.h"
#include "korvane/encoders/vceencc_avc/settings_panel.h"
#include "korvane/encoders/vceencc_hevc/settings_panel.h"
#include "korvane/encoders/vp9/settings_panel.h"
#include "korvane/encoders/vvc/settings_panel.h"
#include "korvane/encoders/webp/settings_panel.h"
#include "korvane/widgets/application.h"

namespace korvane {

namespace {

template <class Panel>
std::pair<std::string, SettingsPanelFactory> panel(std::string name) {
    return {std::move(name), [](QWidget* container, MainPage& main, KorvaneApp& app) -> EncoderPanel* {
                return new Panel(container, main, app);
            }};
}

}  // namespace

const std::vector<std::pair<std::string, SettingsPanelFactory>>& settings_panels() {
    // Each encoder's panel joins with its own line here; the others keep the generic Quality panel.
    static const std::vector<std::pair<std::string, SettingsPanelFactory>> panels = {
        {"HEVC (x265)",
         [](QWidget* container, MainPage& main, KorvaneApp& app) -> EncoderPanel* {
             return new encoders::hevc_x265::HEVC(container, main, app);
         }},
        {"AVC (x264)",
         [](QWidget* container, MainPage& main, KorvaneApp& app) -> EncoderPanel* {
             return new encoders::avc_x264::AVC(container, main, app);
         }},
        {"AV1 (SVT AV1)",
         [](QWidget* container, MainPage& main, KorvaneApp& app) -> EncoderPanel* {
             return new encoders::svt_av1::SVT_AV1(container, main, app);
         }},
        {"AVIF (SVT AV1)",
         [](QWidget* container, MainPage& main, KorvaneApp& app) -> EncoderPanel* {
             return new encoders::svt_av1_avif::SVT_AV1_AVIF(container, main, app);
         }},
        {"AV1 (AOM)",
         [](QWidget* container, MainPage& main, KorvaneApp& app) -> EncoderPanel* {
             return new encoders::av1_aom::AV1(container, main, app);
         }},
        {"AV1 (rav1e)",
         [](QWidget* container, MainPage& main, KorvaneApp& app) -> EncoderPanel* {
             return new encoders::rav1e::RAV1E(container, main, app);
         }},
        {"VP9",
         [](QWidget* container, MainPage& main, KorvaneApp& app) -> EncoderPanel* {
             return new encoders::vp9::VP9(container, main, app);
         }},
        {"VVC",
         [](QWidget* container, MainPage& main, KorvaneApp& app) -> EncoderPanel* {
             return new encoders::vvc::VVC(container, main, app);
         }},
        {"GIF",
         [](QWidget* container, MainPage& main, KorvaneApp& app) -> EncoderPanel* {
             return new encoders::gif::GIF(container, main, app);
         }},
        {"WebP",
         [](QWidget* container, MainPage& main, KorvaneApp& app) -> EncoderPanel* {
             return new encoders::webp::WEBP(container, main, app);
         }},
        {"Copy",
         [](QWidget* container, MainPage& main, KorvaneApp& app) -> EncoderPanel* {
             return new encoders::copy::Copy(container, main, app);
         }},
        panel<encoders::nvencc_hevc::NVENCC>("HEVC (NVEncC)"),
        panel<encoders::nvencc_avc::NVENCCAVC>("AVC (NVEncC)"),
        panel<encoders::nvencc_av1::NVENCC>("AV1 (NVEncC)"),
        panel<encoders::ffmpeg_hevc_nvenc::NVENC>("HEVC (NVENC)"),
        panel<encoders::qsvencc_hevc::QSVEnc>("HEVC (QSVEncC)"),
        panel<encoders::qsvencc_avc::QSVEncH264>("AVC (QSVEncC)"),
        panel<encoders::qsvencc_av1::QSVAV1Enc>("AV1 (QSVEncC)"),
        panel<encoders::vaapi_h264::VAAPIH264>("VAAPI H264"),
        panel<encoders::vaapi_hevc::VAAPIHEVC>("VAAPI HEVC"),
        panel<encoders::vaapi_mpeg2::VAAPIMPEG2>("VAAPI MPEG2"),
        panel<encoders::vaapi_vp9::VAAPIVP9>("VAAPI VP9"),
        panel<encoders::vceencc_hevc::VCEENCC>("HEVC (VCEEncC)"),
        panel<encoders::vceencc_avc::VCEENCCAVC>("AVC (VCEEncC)"),
        panel<encoders::vceencc_av1::VCEENCC>("AV1 (VCEEncC)"),
        panel<encoders::h264_videotoolbox::H264VideoToolbox>("H264 (Video Toolbox)"),
        panel<encoders::hevc_videotoolbox::HEVCVideoToolbox>("HEVC (Video Toolbox)"),
    };
    return panels;
}

void attach_panel_factories(KorvaneApp& app) {
    if (!app.korvane.encoders) return;
    for (const auto& [name, factory] : settings_panels())
        if (app.korvane.encoders->find(name) != app.korvane.encoders->end()) app.panel_factories.attach(name, factory);
}

}  // namespace korvane
