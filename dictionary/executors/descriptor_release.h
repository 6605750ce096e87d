// The release of the cached descriptors of a table after a catalog change: its own package
// and those of every object that depends on it, directly or through other objects.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Releases the packages of the objects depending on table `table_id` (the views over it,
// and theirs), then the table's own, also when the walk fails. Status {result, session}: 0,
// -11002 without pool space for the walk, or the catalog's error.
TAVIK_API void dddra2_c(std::int32_t* status, std::int32_t table_id);
