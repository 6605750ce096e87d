// Catalog access for sequences: the request layer reads a sequence's catalog row when a
// session first uses the sequence (dsseq2) and writes its state back after reserving values
// (dsusq2_c), both through internal statements: the thread's sequence statement (internal
// statement -244, THR STM_MOS_SEQUENCE) and the update statement -245, whose image the
// shared pool's registry of internal statement images holds.
//
// Sequence record (nine words): +0 in the catalog id, out result 5; +1 result 6 starts with
// "Y"; +2..+5 results 7..10; +6 result 8 converted with a status of 0 or less; +7 result 11
// starts with "Y"; +8 result 12. Name buffer (256 bytes): the schema, then the sequence name,
// 128 blank-padded bytes each.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::services::sequences {

inline constexpr std::int32_t record_words = 9;
inline constexpr std::int32_t name_bytes = 128;
inline constexpr std::int32_t name_buffer_bytes = 2 * name_bytes;
inline constexpr std::int32_t invalid_program = -19017;  // "Invalid MAE program"
inline constexpr std::int32_t update_statement_id = -245;

// The update statement's parameters: 1 the sequence id, 2 value a, 3 "YES" when f is 1 or
// more else "NO ", 4 value b. 0 or the first move's error.
std::int32_t set_update_parameters(std::int32_t stm, std::int32_t id, std::int32_t a, std::int32_t f,
                                   std::int32_t b);

}  // namespace tavik::services::sequences

// Reads the sequence record[0] names into `record` and `names`; status {result, session}.
TAVIK_API void dsseq2(std::int32_t* status, std::uint8_t* names, std::int32_t* record);
// Stores a sequence's state: status {result, session, statement word kept}.
TAVIK_API void dsusq2_c(std::int32_t* status, std::int32_t id, std::int32_t a, std::int32_t f, std::int32_t b);
TAVIK_API void dsusq2(std::int32_t* status, const std::int32_t* id, const std::int32_t* a, const std::int32_t* f,
                      const std::int32_t* b);
