#pragma once
// The one list of encoders. Each line names an encoder's folder under
// encoders/ and its place in the offering order (the main window's encoder
// list when every tool is configured, 1 first). The lines stand in the order
// of the setting types, which profiles keep, so a new encoder is a new last
// line. Each folder defines its `setting_type` (in main.cpp) and its `panel`
// (in settings_panel.cpp); the core's setting types and registry and the
// GUI's panel list expand this list over them, so nothing else names every
// encoder.
//
// KORVANE_ENCODERS(X) calls X(folder, offering place) once per encoder.

// clang-format off
#define KORVANE_ENCODERS(X)   \
    X(hevc_x265, 1)           \
    X(avc_x264, 18)           \
    X(rav1e, 12)              \
    X(svt_av1, 13)            \
    X(vp9, 19)                \
    X(av1_aom, 11)            \
    X(gif, 20)                \
    X(webp, 21)               \
    X(copy, 27)               \
    X(ffmpeg_hevc_nvenc, 5)   \
    X(qsvencc_hevc, 4)        \
    X(qsvencc_av1, 8)         \
    X(qsvencc_avc, 15)        \
    X(nvencc_hevc, 3)         \
    X(nvencc_av1, 9)          \
    X(nvencc_avc, 16)         \
    X(vceencc_hevc, 2)        \
    X(vceencc_av1, 10)        \
    X(vceencc_avc, 17)        \
    X(hevc_videotoolbox, 6)   \
    X(h264_videotoolbox, 7)   \
    X(svt_av1_avif, 14)       \
    X(vvc, 22)                \
    X(vaapi_h264, 24)         \
    X(vaapi_hevc, 23)         \
    X(vaapi_vp9, 25)          \
    X(vaapi_mpeg2, 26)
// clang-format on

#include <cstddef>

namespace korvane {

#define KORVANE_COUNT_ENCODER(folder, place) +1
// How many encoders the list holds.
inline constexpr std::size_t encoder_count = 0 KORVANE_ENCODERS(KORVANE_COUNT_ENCODER);
#undef KORVANE_COUNT_ENCODER

}  // namespace korvane
