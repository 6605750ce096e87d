// The loads of the system tables of a new database from the catalog seed, each through
// its own statement image.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "runtime/platform/api.h"

// Runs the loaders in their order, one progress step after each but the SQL_CONFORMANCE
// loader; stops at the first failing one and returns its status and step text (at most 80
// bytes).
TAVIK_API void uglbt4(std::int32_t* status, char* step_text, std::int32_t* step_text_length);
// Loads the DATABANKS rows of the four system databanks with their file names (256-byte
// fields).
TAVIK_API void ugfil3(const char* sysdb, const char* transdb, const char* logdb, const char* sqldb,
                      std::int32_t* status);

namespace tavik::sysdbmake {

// The record lengths of the catalog tables by table id (entry id - 1), as the seed's
// TABLES rows give them.
std::vector<std::int32_t> SeedRecordLengths(std::span<const std::uint8_t> seed);

}  // namespace tavik::sysdbmake
