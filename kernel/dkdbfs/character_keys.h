// The kernel's character-key services for the row access layer and the executor's
// conversion instructions: a comparable key built from a character value (upper case,
// lower case, SOUNDEX code or a session collation's translate table; with NULL values and
// descending order), the session's chain of translate tables, and the comparison of two
// keys of an open table segment by segment under the segments' collations.
//
// The translate-table descriptor is a record of the SQL pool (words numbered from 0) in a
// chain headed by a field of the SQL pool's system record; the layout and the status
// codes are shared with the layers above and keep their values.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::kernel {

// Translate-table descriptor (66 words, 264 bytes).
namespace translate_table {
inline constexpr std::int32_t link = 0;
inline constexpr std::int32_t kind = 1;
inline constexpr std::int32_t table = 2;  // words 2-65: 256 bytes
inline constexpr std::int32_t table_bytes = 256;
inline constexpr std::int32_t record_bytes = 264;
// Field of the system record (1-based, as the engine numbers that record's fields) that
// heads the session's chain.
inline constexpr std::int32_t system_record_head = 738;
}  // namespace translate_table

// Key kinds of dkcos1_c (other kinds name a translate table).
namespace key_kind {
inline constexpr std::int32_t upper = 3;
inline constexpr std::int32_t lower = 4;
inline constexpr std::int32_t soundex = 5;
inline constexpr std::int32_t soundex_bytes = 6;
inline constexpr std::int32_t soundex_null_bytes = 7;
}  // namespace key_kind

// dkcol1_c modes (others only check that the chain holds a table).
inline constexpr std::int32_t register_translate_table = 1;
inline constexpr std::int32_t drop_translate_table = 2;

// Status codes of these services.
inline constexpr std::int32_t key_status_null_or_done = 1;  // dkcoc1_c
inline constexpr std::int32_t unknown_collation = -19114;
inline constexpr std::int32_t no_system_record = -19040;
inline constexpr std::int32_t sql_pool_exhausted_status = -11002;

}  // namespace tavik::kernel

// --- Character keys ----------------------------------------------------------------------------
TAVIK_API void dkcos1_c(std::int32_t* status, std::int32_t kind, std::int32_t* collation_cache,
                        std::uint8_t* target, std::int32_t target_offset, std::int32_t* target_length,
                        std::int32_t source_length, const std::uint8_t* source, std::int32_t source_offset,
                        std::int32_t maximum_length);
TAVIK_API void dkcoc1_c(std::int32_t* status, std::int32_t kind, std::int32_t* collation_cache,
                        std::uint8_t* target, std::int32_t target_offset, std::int32_t* target_length,
                        std::int32_t source_length, const std::uint8_t* source, std::int32_t source_offset,
                        std::int32_t maximum_length);

// --- Translate tables of the session ------------------------------------------------------------
TAVIK_API void dkcol1_c(std::int32_t* status, std::int32_t mode, std::int32_t kind,
                        const std::uint8_t* table);

// --- Key comparison --------------------------------------------------------------------------------
// 0 equal, -1 or 1; -46 for an invalid table handle, -55 for a bad segment or comparison.
TAVIK_API std::int32_t dkcmx1_c(const std::uint8_t* key1, std::int32_t offset1, const std::uint8_t* key2,
                                std::int32_t offset2, std::int32_t check, std::int32_t entry,
                                std::int32_t first, std::int32_t length);
