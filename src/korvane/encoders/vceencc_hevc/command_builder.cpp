/*
 * Fetches the settings as the HEVC record, has the shared VCEEncC code form the line from them,
 * and wraps that line as a command.
 */
#include "korvane/encoders/vceencc_hevc/command_builder.h"

#include "korvane/encoders/common/encc_helpers.h"
#include "korvane/encoders/common/vceencc.h"

namespace korvane::encoders::vceencc_hevc {

std::vector<Command> build(const Korvane& korvane, RandomSource& random) {
    return encc::single_command(vceencc::command_line(korvane, encc::settings_record<VCEEncCSettings>(korvane)),
                                encc::vceencc_tool, random);
}

}  // namespace korvane::encoders::vceencc_hevc
