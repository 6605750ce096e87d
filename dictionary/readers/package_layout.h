// Word layouts of the records that the catalog row readers fill for the descriptor caches:
// the column, index, index column and trigger entries of a table information package, the
// description of a domain, and the fixed sizes of the names, values and long-text pieces
// the readers move. The caches and the compilers' readers include this header; the
// positions are also read by the inspection printer and appear in pool dumps, so they
// cannot change.
//
// A record is a span of 32-bit words; "+k" is word k counted from 0.
#pragma once

#include <cstdint>

namespace tavik::dictionary {

// --- Column entry of a table package (18 words; the column reader fills +0..+11) -------
namespace tipcol {
inline constexpr std::int32_t type = 0;               // dictionary data type code
inline constexpr std::int32_t size = 1;               // length or precision
inline constexpr std::int32_t decimals = 2;           // scale or fraction digits
inline constexpr std::int32_t record_offset = 3;      // byte offset in the stored record
inline constexpr std::int32_t blen = 4;               // storage length in bytes
inline constexpr std::int32_t null_value_option = 5;  // 0 NOT NULL, otherwise non-zero
inline constexpr std::int32_t updatable = 6;          // 0 not updatable, otherwise non-zero
inline constexpr std::int32_t domain_id = 7;          // -1 none
inline constexpr std::int32_t cardinality = 8;        // distinct values, -1 unknown
inline constexpr std::int32_t internal_key = 9;       // 1 for column 0, the hidden key
inline constexpr std::int32_t collation_id = 10;      // -1 none
inline constexpr std::int32_t length_offset = 11;     // length field of a varying column, else 0
inline constexpr std::int32_t name_hash = 12;
inline constexpr std::int32_t name_bo = 13;
inline constexpr std::int32_t name_cc = 14;
inline constexpr std::int32_t default_bo = 15;
inline constexpr std::int32_t default_cc = 16;
inline constexpr std::int32_t lowhigh_bo = 17;
inline constexpr std::int32_t read_words = 12;  // the words the column reader writes
inline constexpr std::int32_t words = 18;
}  // namespace tipcol

// --- Index entry (9 words), followed directly by its index column entries --------------
namespace tipind {
inline constexpr std::int32_t cardinality = 0;  // -1 unknown
inline constexpr std::int32_t keylen = 1;
inline constexpr std::int32_t keycolumns = 2;   // the index's own key columns
inline constexpr std::int32_t reclen = 3;
inline constexpr std::int32_t reccolumns = 4;
inline constexpr std::int32_t index_type = 5;   // kind below
inline constexpr std::int32_t index_id = 6;     // the table id for the primary key
inline constexpr std::int32_t column_cnt = 7;   // index column entries that follow
inline constexpr std::int32_t clean_flag = 8;   // 0 consistent
inline constexpr std::int32_t words = 9;
// Kinds, the 1-based positions of the catalog's kind letters in `kind_letters`.
inline constexpr std::int32_t primary_key = 1;
inline constexpr std::int32_t index = 2;
inline constexpr std::int32_t foreign_key = 3;
inline constexpr std::int32_t unique_index = 4;
inline constexpr std::int32_t unique_constraint = 5;
inline constexpr char kind_letters[] = "PSFQA";
}  // namespace tipind

namespace tipindcol {
inline constexpr std::int32_t colno = 0;
inline constexpr std::int32_t col_offset = 1;  // byte offset within the index key
inline constexpr std::int32_t order = 2;       // collation id (negated descending), else -1 / 0
inline constexpr std::int32_t words = 3;
}  // namespace tipindcol

// --- Trigger entry (12 words; the trigger reader fills +1..+11) -------------------------
namespace tiptrg {
inline constexpr std::int32_t event = 0;  // 1 INSERT, 2 UPDATE, 3 DELETE
inline constexpr std::int32_t id = 1;
inline constexpr std::int32_t source_cc = 2;
inline constexpr std::int32_t time = 3;  // 1 BEFORE, 2 INSTEAD OF, 3 AFTER
inline constexpr std::int32_t type = 4;  // 1 statement, 2 row
inline constexpr std::int32_t old_table_usage = 5;
inline constexpr std::int32_t new_table_usage = 6;
inline constexpr std::int32_t old_row_usage = 7;
inline constexpr std::int32_t new_row_usage = 8;
inline constexpr std::int32_t column_list_update = 9;  // 0 when the trigger names its columns
inline constexpr std::int32_t execution_order = 10;
inline constexpr std::int32_t system_delete = 11;
inline constexpr std::int32_t words = 12;
inline constexpr std::int32_t read_first = id;                // the reader's entry starts here
inline constexpr std::int32_t read_words = words - read_first;
inline constexpr std::int32_t time_before = 1;
inline constexpr std::int32_t time_instead_of = 2;
inline constexpr std::int32_t time_after = 3;
inline constexpr std::int32_t type_statement = 1;
inline constexpr std::int32_t type_row = 2;
}  // namespace tiptrg

// --- Domain description (6 words) -------------------------------------------------------
namespace domain_desc {
inline constexpr std::int32_t type = 0;
inline constexpr std::int32_t size = 1;
inline constexpr std::int32_t decimals = 2;
inline constexpr std::int32_t storage = 3;
inline constexpr std::int32_t constraint_flag = 4;  // 0 when the domain has no constraint
inline constexpr std::int32_t collation = 5;        // -1 none
inline constexpr std::int32_t words = 6;
}  // namespace domain_desc

// The six numbers of the type sizing: the 64-bit maximum length (high, low word), numeric
// precision and scale, datetime precision, interval leading precision.
namespace type_numbers {
inline constexpr std::int32_t length_high = 0;
inline constexpr std::int32_t length_low = 1;
inline constexpr std::int32_t precision = 2;
inline constexpr std::int32_t scale = 3;
inline constexpr std::int32_t datetime_precision = 4;
inline constexpr std::int32_t interval_precision = 5;
inline constexpr std::int32_t words = 6;
}  // namespace type_numbers

// --- Fixed sizes ------------------------------------------------------------------------
inline constexpr std::int32_t name_bytes = 128;   // a catalog name buffer
inline constexpr std::int32_t value_bytes = 16;   // a column's low or high value
inline constexpr std::int32_t lowhigh_bytes = 2 * value_bytes;
inline constexpr std::int32_t national_bytes = 3;       // bytes of a national character
inline constexpr std::int32_t piece_characters = 800;   // a default or source text piece
inline constexpr std::int32_t piece_bytes = 2400;       // a text or syntax-tree piece

// --- Internal statements of the dictionary readers ----------------------------------------
// Statement n (1..27) sits in THR word stm_ddl_first - 1 + n under internal id n - 244.
namespace reader_statement {
inline constexpr std::int32_t first = 1;
inline constexpr std::int32_t last = 27;
inline constexpr std::int32_t column = 3;       // STM_DDL_CA
inline constexpr std::int32_t indexes = 4;      // STM_DDL_CI
inline constexpr std::int32_t stored_text = 8;  // STM_DDL_RA
inline constexpr std::int32_t triggers = 15;    // STM_DDL_TR
inline constexpr std::int32_t next_check = 17;  // STM_DDL_CC
inline constexpr std::int32_t long_default = 20;  // STM_DDL_DF
inline constexpr std::int32_t domain = 25;        // STM_DDL_DIP
constexpr std::int32_t internal_id(std::int32_t n) { return n - 244; }
}  // namespace reader_statement

// Codes of the readers: a positive one is a refusal the cache turns into its own error.
namespace reader_code {
inline constexpr std::int32_t no_row = 1;
inline constexpr std::int32_t no_domain = 2;
// The catalog delivered more than the caller's area holds (rows added since it was sized).
inline constexpr std::int32_t does_not_fit = 3;
inline constexpr std::int32_t no_thread_variable = -18515;  // "Cannot get value of thread-local variable"
inline constexpr std::int32_t inconsistent = -19007;  // "Inconsistency detected when trying to update dictionary"
}  // namespace reader_code

}  // namespace tavik::dictionary
