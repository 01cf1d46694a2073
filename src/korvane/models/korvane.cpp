/*
 * Builds the record's paths from one folder.
 */
#include "korvane/models/korvane.h"

namespace korvane {

// Reads the member data_path, which must stay declared before the other two.
Korvane::Korvane(const std::filesystem::path& data_folder)
    : data_path(data_folder), log_path(data_path / "logs"), queue_path(data_path / "queue.yaml") {}

Korvane::Korvane(const Korvane&) = default;
Korvane::Korvane(Korvane&&) noexcept = default;
Korvane& Korvane::operator=(Korvane&&) noexcept = default;
Korvane::~Korvane() = default;

}  // namespace korvane
