/*
 * Makes the plug-in record on the first call to plugin() and keeps it in a function-local static,
 * so later calls return the same shared pointer by reference.
 */
#include "korvane/encoders/qsvencc_av1/main.h"

#include "korvane/encoders/qsvencc_av1/command_builder.h"

namespace korvane::encoders::qsvencc_av1 {

const std::shared_ptr<const EncoderPlugin>& plugin() {
    // The builder's random source stays at its default.
    static const std::shared_ptr<const EncoderPlugin> record =
        encc_plugin(std::string(Declaration::display_name), webm_extensions(), "icon_qsvencc.png",
                    [](const Korvane& korvane) { return build(korvane); }, "QSVAV1Enc");
    return record;
}

}  // namespace korvane::encoders::qsvencc_av1
