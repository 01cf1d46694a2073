/*
 * Fetches the NVEncCAV1Settings record, has the shared NVEncC builder write the line, and wraps
 * that line for the NVEncC tool with the caller's random source.
 */
#include "korvane/encoders/nvencc_av1/command_builder.h"

#include "korvane/encoders/common/encc_helpers.h"
#include "korvane/encoders/common/nvencc.h"

namespace korvane::encoders::nvencc_av1 {

std::vector<Command> build(const Korvane& korvane, RandomSource& random) {
    return encc::single_command(nvencc::command_line(korvane, encc::settings_record<NVEncCAV1Settings>(korvane)),
                                encc::nvencc_tool, random);
}

}  // namespace korvane::encoders::nvencc_av1
