/*
 * Makes the plug-in record in a function-local static, so concurrent first calls still build it
 * once and every caller gets a reference to the same shared pointer.
 */
#include "korvane/encoders/nvencc_avc/main.h"

#include "korvane/encoders/nvencc_avc/command_builder.h"

namespace korvane::encoders::nvencc_avc {

const std::shared_ptr<const EncoderPlugin>& plugin() {
    // The builder's random source stays at its default.
    static const std::shared_ptr<const EncoderPlugin> record =
        encc_plugin(std::string(Declaration::display_name), standard_extensions(), "icon_nvencc.png",
                    [](const Korvane& korvane) { return build(korvane); }, "NVENCCAVC");
    return record;
}

}  // namespace korvane::encoders::nvencc_avc
