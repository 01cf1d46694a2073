#pragma once
// The file_operations module: every area of it.

#include "tarvik/file_operations_archive.h"
#include "tarvik/file_operations_data.h"
#include "tarvik/file_operations_digest.h"
#include "tarvik/file_operations_paths.h"
#include "tarvik/file_operations_tree.h"
