/*
 * Fetches the QSVEncCH264Settings record, has the shared QSVEncC builder write the line, and wraps
 * that line for the QSVEncC tool with the caller's random source.
 */
#include "korvane/encoders/qsvencc_avc/command_builder.h"

#include "korvane/encoders/common/encc_helpers.h"
#include "korvane/encoders/common/qsvencc.h"

namespace korvane::encoders::qsvencc_avc {

std::vector<Command> build(const Korvane& korvane, RandomSource& random) {
    return encc::single_command(qsvencc::command_line(korvane, encc::settings_record<QSVEncCH264Settings>(korvane)),
                                encc::qsvencc_tool, random);
}

}  // namespace korvane::encoders::qsvencc_avc
