/*
 * Builds a zip archive in memory with libarchive, whose write callback appends each block to the
 * result string, so no file is touched.
 */
#include "support/zip_of.h"

#include <archive.h>
#include <archive_entry.h>

namespace kvtest {

std::string zip_of(const ZipMembers& members, int permissions) {
    std::string out;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open(
        a, &out, nullptr,
        [](archive*, void* user, const void* data, size_t n) -> la_ssize_t {
            static_cast<std::string*>(user)->append(static_cast<const char*>(data), n);
            // Reports the whole block as taken; a smaller number would make libarchive offer the
            // rest again.
            return static_cast<la_ssize_t>(n);
        },
        nullptr);
    for (const auto& [name, content] : members) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, static_cast<mode_t>(permissions));
        // The size belongs to the entry's header, so it is set before that is written.
        archive_entry_set_size(e, static_cast<la_int64_t>(content.size()));
        archive_write_header(a, e);
        archive_write_data(a, content.data(), content.size());
        archive_entry_free(e);
    }
    // Closing writes the zip's central directory through the callback, so `out` is complete only
    // after this.
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

}  // namespace kvtest
