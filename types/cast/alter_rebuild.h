// Rebuilding stored records into the new layout after ALTER TABLE: the default record,
// built once per ALTER, and each new record built from an old one into a buffer that
// already holds the default record (or the caller's fill). The steps of the
// record-conversion descriptor (types/cast/record_conversion.h) place the columns left to
// right from byte 0.
//
// Status record: 0 done; 1 the record is complete but for the table's generated key,
// which the caller writes at its start; negative: the build stopped at a failing step
// and the new record must not be stored (-10100 a NULL value for a primary-key column,
// -10312 an identity value that does not fit or an exhausted identity sequence, or the
// code of a failing conversion). A conversion's warning (digits cut) does not stop it.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik {

inline constexpr std::int32_t alter_null_key = -10100;  // "PRIMARY KEY constraint violation, attempt to insert NULL value"

}  // namespace tavik

// Zero bytes over the new record length with the default values at their columns.
TAVIK_API void lralrbuilddef1(std::int32_t* status, const std::int32_t* descriptor, std::uint8_t* default_record);
// One new record from one old record; advances the descriptor's identity state by one
// value per identity step.
TAVIK_API void lralrbuildrec1(std::int32_t* status, std::int32_t* descriptor, std::uint8_t* new_record,
                              const std::uint8_t* old_record);
