#pragma once
// The application's own failure kinds. Handlers catch these by kind and show or
// log their text.

#include <stdexcept>
#include <string>

namespace korvane {

// A failure of the application's own work (a tool that cannot run, a source
// that is not a video, a bad concatenation list, an unknown identifier...).
struct VaneError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// FFmpeg or ffprobe cannot be found; the text is the name looked for.
struct MissingFF : VaneError {
    using VaneError::VaneError;
};

// The configuration file cannot be used.
struct ConfigError : VaneError {
    using VaneError::VaneError;
};

// A general failure of the application.
struct KorvaneError : VaneError {
    using VaneError::VaneError;
};

// An internal signal between two parts of the GUI; always caught.
struct KorvaneInternalException : KorvaneError {
    using KorvaneError::KorvaneError;
};

}  // namespace korvane
