#pragma once
// File-system helpers of the library.

#include "tarvik/file_operations_paths.h"
