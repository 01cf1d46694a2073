/*
 * Gives the Command record its one compiled copy of record code.
 */
#include "korvane/models/command.h"

#include "korvane/models/record_code.h"

namespace korvane {

KV_RECORD_CODE(Command)

}  // namespace korvane
