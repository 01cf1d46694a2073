#include "korvane/models/korvane.h"

#include "korvane/app/paths.h"

namespace korvane {

Korvane::Korvane()
    : data_path(user_data_dir()), log_path(data_path / "logs"), queue_path(data_path / "queue.yaml") {}

}  // namespace korvane
