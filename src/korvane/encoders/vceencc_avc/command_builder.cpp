/*
 * Fetches the settings as the AVC record, has the shared VCEEncC code form the line from them, and
 * wraps that line as a command.
 */
#include "korvane/encoders/vceencc_avc/command_builder.h"

#include "korvane/encoders/common/encc_helpers.h"
#include "korvane/encoders/common/vceencc.h"

namespace korvane::encoders::vceencc_avc {

std::vector<Command> build(const Korvane& korvane, RandomSource& random) {
    return encc::single_command(vceencc::command_line(korvane, encc::settings_record<VCEEncCAVCSettings>(korvane)),
                                encc::vceencc_tool, random);
}

}  // namespace korvane::encoders::vceencc_avc
