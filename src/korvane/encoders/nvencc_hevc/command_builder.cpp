/*
 * Fetches the NVEncCSettings record, has the shared NVEncC builder write the line, and wraps that
 * line for the NVEncC tool with the caller's random source.
 */
#include "korvane/encoders/nvencc_hevc/command_builder.h"

#include "korvane/encoders/common/encc_helpers.h"
#include "korvane/encoders/common/nvencc.h"

namespace korvane::encoders::nvencc_hevc {

std::vector<Command> build(const Korvane& korvane, RandomSource& random) {
    return encc::single_command(nvencc::command_line(korvane, encc::settings_record<NVEncCSettings>(korvane)),
                                encc::nvencc_tool, random);
}

}  // namespace korvane::encoders::nvencc_hevc
