#pragma once
// The ordinary failure kinds the library reports, and its own base kind.

#include <stdexcept>
#include <string>

namespace tarvik {

// Base of every failure the library raises on its own account.
struct TarvikError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Invalid value for an otherwise well-typed argument.
struct ValueError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// An argument of the wrong kind.
struct TypeError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// Reading or removing a member that does not exist.
struct AttributeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A key or name that is not there.
struct LookupError : std::out_of_range {
    using std::out_of_range::out_of_range;
};
struct KeyError : LookupError {
    using LookupError::LookupError;
};
// An index outside the valid range.
struct IndexError : LookupError {
    using LookupError::LookupError;
};

struct NotImplementedError : std::logic_error {
    using std::logic_error::logic_error;
};

// Bytes that are not valid in the expected encoding.
struct DecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A file-system failure; carries the errno value when one is known.
struct OSError : std::runtime_error {
    OSError(const std::string& what, int err = 0) : std::runtime_error(what), error_code(err) {}
    int error_code;
};
struct FileNotFoundError : OSError {
    using OSError::OSError;
};
struct FileExistsError : OSError {
    using OSError::OSError;
};
struct PermissionError : OSError {
    using OSError::OSError;
};
struct NotADirectoryError : OSError {
    using OSError::OSError;
};
struct IsADirectoryError : OSError {
    using OSError::OSError;
};

// A child process that failed.
struct ProcessError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct TimeoutError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Raises the OSError subclass that matches errno `err`.
[[noreturn]] void raise_os_error(int err, const std::string& what);

}  // namespace tarvik
