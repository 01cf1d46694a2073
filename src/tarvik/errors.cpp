/*
 * Throws the OSError kind that matches an errno value, carrying text and number along; EACCES and
 * EPERM share one kind, unlisted values give plain OSError.
 */
#include "tarvik/errors.h"

#include <cerrno>

namespace tarvik {

void raise_os_error(int err, const std::string& what) {
    switch (err) {
        case ENOENT: throw FileNotFoundError(what, err);
        case EEXIST: throw FileExistsError(what, err);
        case EACCES:
        case EPERM: throw PermissionError(what, err);
        case ENOTDIR: throw NotADirectoryError(what, err);
        case EISDIR: throw IsADirectoryError(what, err);
        default: throw OSError(what, err);
    }
}

}  // namespace tarvik
