/*
 * Fetches the QSVEncCAV1Settings record, has the shared QSVEncC builder write the line, and wraps
 * that line for the QSVEncC tool with the caller's random source.
 */
#include "korvane/encoders/qsvencc_av1/command_builder.h"

#include "korvane/encoders/common/encc_helpers.h"
#include "korvane/encoders/common/qsvencc.h"

namespace korvane::encoders::qsvencc_av1 {

std::vector<Command> build(const Korvane& korvane, RandomSource& random) {
    return encc::single_command(qsvencc::command_line(korvane, encc::settings_record<QSVEncCAV1Settings>(korvane)),
                                encc::qsvencc_tool, random);
}

}  // namespace korvane::encoders::qsvencc_av1
