#include "korvane/encoders/qsvencc_avc/main.h"

#include "korvane/encoders/qsvencc_avc/command_builder.h"

namespace korvane::encoders::qsvencc_avc {

const std::shared_ptr<const EncoderPlugin>& plugin() {
    // The builder's random source stays at its default.
    static const std::shared_ptr<const EncoderPlugin> record =
        encc_plugin(std::string(Declaration::display_name), standard_extensions(), "icon_qsvencc.png",
                    [](const Korvane& korvane) { return build(korvane); }, "QSVEncH264");
    return record;
}

}  // namespace korvane::encoders::qsvencc_avc
