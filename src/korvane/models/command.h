#pragma once
// One command line to run, as the builders produce it and the queue file stores it.

#include <optional>
#include <string>

#include "korvane/models/record.h"
#include "korvane/models/uuid.h"

namespace korvane {

struct Command {
    std::string command;             // the whole line as one text (required when stored)
    std::string item = "command";    // kind of entry; builders always write "command"
    std::string name;                // display label, such as "First pass bitrate"
    std::optional<std::string> exe;  // tool label; stored, never read
    bool shell = false;              // stored, never acted on
    std::string uuid = uuid4();      // pairs the worker's replies with this command

    KV_RECORD(Command, KV_FIELD(command, records::required), KV_FIELD(item), KV_FIELD(name), KV_FIELD(exe),
              KV_FIELD(shell), KV_FIELD(uuid))
};

// Its code is compiled once, in command.cpp.
KV_RECORD_CODE_ELSEWHERE(Command)

}  // namespace korvane
