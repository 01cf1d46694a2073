/*
 * Keeps a default starter that logs an error and returns nullptr, so callers have to check the
 * result before use.
 */
#include "korvane/widgets/hdr10plus_extraction.h"

#include "tarvik/log.h"

namespace korvane {

Hdr10PlusStarter& hdr10plus_starter() {
    static Hdr10PlusStarter starter = [](KorvaneApp&, MainPage&) -> Hdr10PlusExtraction* {
        tarvik::logging::get_logger("korvane").error("HDR10+ extraction is not available in this build yet");
        return nullptr;
    };
    return starter;
}

}  // namespace korvane
