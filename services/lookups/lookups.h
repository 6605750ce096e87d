// Catalog lookups of the engine services: facts that services need while they run inside
// another statement or outside any transaction, read through precompiled internal
// statements of the calling thread (THR) in the thread's own session, never joining a
// transaction:
// - `dstri2`, the names behind a databank, table, domain or other object's number;
// - `dstrc2`, the name of a table's column;
// - `dsgsu2`, the message parameters of an engine error from its error vector;
// - `dsltd2`, the table definition record (exec/records/row_access_layout.h, tdef) from
//   which the row layer builds a table's control blocks;
// - `dscol2_c`, one collation or all of them compiled into the collation pool.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::services::lookups {

// The names buffer of dstri2 (bytes).
namespace names {
inline constexpr std::int32_t first = 0;       // 128 bytes, blank-padded
inline constexpr std::int32_t second = 128;    // 256 bytes for a databank, 128 otherwise
inline constexpr std::int32_t raw = 256;       // kinds -7, -9: the routine's 20-character type
inline constexpr std::int32_t third = 276;     // kind -9: 128 bytes
inline constexpr std::int32_t option = 384;    // databank kinds: the file's option character
inline constexpr std::int32_t name_bytes = 128;
inline constexpr std::int32_t file_bytes = 256;
inline constexpr std::int32_t raw_bytes = 20;
inline constexpr std::int32_t bytes = third + name_bytes;  // the largest a kind fills
}  // namespace names

// The request of dstri2: +0 the kind in, the result out; +1 the number; +2 a second number.
// Kinds: -1 a databank's last file, k >= 0 its file of sequence number k, -2 a table,
// -3 a domain, -4 any object, -5 a column by table and position, -6 a routine's parameter by
// position, -7 a routine (with its type), -8 a routine's specific name, -9 a routine with
// the ident recorded for it.
namespace name_request {
inline constexpr std::int32_t kind = 0;
inline constexpr std::int32_t number = 1;
inline constexpr std::int32_t second = 2;
inline constexpr std::int32_t last_file = -1;
inline constexpr std::int32_t table = -2;
}  // namespace name_request

// The request of dstrc2: +0 the result, +1 the session, +3 the table, +4 the column's position.
namespace column_request {
inline constexpr std::int32_t result = 0;
inline constexpr std::int32_t session = 1;
inline constexpr std::int32_t table = 3;
inline constexpr std::int32_t position = 4;
}  // namespace column_request

// The error vector dsgsu2 reads (words): the bits of +1 name the parts present.
namespace error_vector {
inline constexpr std::int32_t parts = 1;
inline constexpr std::int32_t opcode = 2;
inline constexpr std::int32_t lid = 3;
inline constexpr std::int32_t seqno = 4;  // -1 none
inline constexpr std::int32_t tname = 5;
inline constexpr std::int32_t counter = 6;
inline constexpr std::int32_t words = 7;
inline constexpr std::int32_t bit_opcode = 1 << 1;
inline constexpr std::int32_t bit_databank = 1 << 2;
inline constexpr std::int32_t bit_table = 1 << 3;
inline constexpr std::int32_t bit_counter = 1 << 4;
}  // namespace error_vector

// The text record of dsgsu2: +0 the room of the text in bytes, +1 the text's length in
// bytes; the text from byte 8. Parts are separated by the byte 255.
namespace text_record {
inline constexpr std::int32_t room = 0;
inline constexpr std::int32_t length = 1;
inline constexpr std::int32_t text_byte = 8;
inline constexpr std::uint8_t separator = 0xFF;
}  // namespace text_record

// Modes of dscol2_c.
namespace collation_mode {
inline constexpr std::int32_t one = 1;
inline constexpr std::int32_t all = 3;
}  // namespace collation_mode

namespace code {
inline constexpr std::int32_t pool_exhausted = -11002;     // "Internal DB dynamic storage area (SQLPOOL) exhausted"
inline constexpr std::int32_t no_thread_variable = -18515;  // "Cannot get value of thread-local variable"
inline constexpr std::int32_t inconsistent = -19007;
inline constexpr std::int32_t invalid_statement = -19039;  // "Invalid internal statement identifier"  // "Inconsistency detected when trying to update dictionary"
inline constexpr std::int32_t invalid_system = -19040;     // "Invalid internal system identifier"
inline constexpr std::int32_t invalid_parameter = -19078;  // "Invalid parameter encountered in MOS"
}  // namespace code

// The LID under which the statements of an upgrade read the SYSDB of an older release: its
// tables have no rows in this catalog, and a primary key over the given lengths describes each.
inline constexpr std::int32_t old_sysdb_lid = 2147400001;

}  // namespace tavik::services::lookups

// --- Names ---------------------------------------------------------------------------------
// 0 names delivered, 1 not found or the run failed; -19040, -18515.
TAVIK_API void dstri2(std::int32_t* request, std::uint8_t* names);
// 0 and the name (128 bytes, blank-padded); the run's positive end code when there is no
// such column; a negative run result, its error words copied to the session's; -18515, -19040.
TAVIK_API void dstrc2(std::int32_t* request, std::uint8_t* name);
// Appends the message parameters named by the error vector's part bits to the text record.
TAVIK_API void dsgsu2(std::int32_t* text, const std::int32_t* vector);

// --- Table definitions ---------------------------------------------------------------------
// The definition of open control record `control`'s table (its LID, TNAME, key and record
// lengths) into the thread's definition area (THR CDITCB), which control +17 then names; the
// record's LID and lengths are set from the catalog. status {result, session}: 0, -19007 when
// the catalog holds no consistent definition, -11002, -18515, -19040, or the run's error.
TAVIK_API void dsltd2(std::int32_t* status, std::int32_t* control);

// --- Collations ----------------------------------------------------------------------------
// Loads collation `id` (mode 1) or every collation (mode 3) into the collation pool; status
// {result, session}: 0, -11002, -19078 for another mode, or the error of the load, the run or
// the collation compiler.
TAVIK_API void dscol2_c(std::int32_t* status, std::int32_t mode, std::int32_t id);
