// Word layouts of the descriptor caches' records: the table information package with the
// column, index, index column, trigger and check entries that the catalog row readers fill,
// the table name index entry, the domain information package with the description the
// domain reader fills, and the fixed sizes of the names, values and long-text pieces the
// readers move. The caches and the compilers' readers include this header; the
// positions are also read by the inspection printer and appear in pool dumps, so they
// cannot change.
//
// A record is a span of 32-bit words; "+k" is word k counted from 0.
#pragma once

#include <cstdint>

namespace tavik::dictionary {

// --- The three descriptor caches: pool hash lists of SYS under one semaphore each -------
namespace cache {
inline constexpr std::int32_t tip_buckets = 37;
inline constexpr std::int32_t tix_buckets = 37;
inline constexpr std::int32_t dip_buckets = 11;
}  // namespace cache

// --- Table information package: header (24 words), kind record, sub-records, names ----
namespace tip {
inline constexpr std::int32_t next = 0;        // chain link in the cache
inline constexpr std::int32_t tipsize = 1;     // bytes of the record
inline constexpr std::int32_t version = 2;     // always 0
inline constexpr std::int32_t tabid = 3;       // the key
inline constexpr std::int32_t type = 4;        // type_base or type_view
inline constexpr std::int32_t tiptab_wo = 5;   // word offset of the base-table record, 0 for a view
inline constexpr std::int32_t tipvie_wo = 6;   // word offset of the view record, 0 for a base table
inline constexpr std::int32_t tipcol_cnt = 7;
inline constexpr std::int32_t tipcol_wo = 8;
inline constexpr std::int32_t tipind_cnt = 9;
inline constexpr std::int32_t tipind_wo = 10;  // 0 when none
inline constexpr std::int32_t tipchk_cnt = 11;
inline constexpr std::int32_t tipchk_wo = 12;  // 0 when none
inline constexpr std::int32_t tiptrg_insert_cnt = 13;  // then the UPDATE and DELETE counts
inline constexpr std::int32_t tiptrg_update_cnt = 14;
inline constexpr std::int32_t tiptrg_delete_cnt = 15;
inline constexpr std::int32_t tiptrg_wo = 16;  // 0 when none
inline constexpr std::int32_t name_bo = 17;    // byte offset of the name area
inline constexpr std::int32_t schema_cc = 18;
inline constexpr std::int32_t table_cc = 19;
inline constexpr std::int32_t creator_cc = 20;  // 0 when the catalog gives none
inline constexpr std::int32_t read_s = 22;      // two words: 1 minus the holders, waiters
inline constexpr std::int32_t header_words = 24;
inline constexpr std::int32_t type_base = 10;
inline constexpr std::int32_t type_view = 11;
}  // namespace tip

namespace tiptab {
inline constexpr std::int32_t lid = 0;
inline constexpr std::int32_t attribute = 1;  // position of DATABANK_TYPE's letter in attribute_letters
inline constexpr std::int32_t keylen = 2;
inline constexpr std::int32_t reclen = 3;
inline constexpr std::int32_t cardinality = 4;     // -1 unknown
inline constexpr std::int32_t check_clause = 5;    // 1 with a check constraint
inline constexpr std::int32_t primary_key_id = 6;  // 0: the hidden internal key column 0
inline constexpr std::int32_t primary_key_cnt = 7;
inline constexpr std::int32_t words = 8;
inline constexpr char attribute_letters[] = "NTL";
}  // namespace tiptab

namespace tipvie {
inline constexpr std::int32_t view_updatable = 0;     // 0 no, 1 yes, 2 through INSTEAD OF triggers
inline constexpr std::int32_t with_check_option = 1;  // 0 NONE, else -1 or 1
inline constexpr std::int32_t ast_length = 2;         // filled lazily by holders
inline constexpr std::int32_t ast = 3;                // cached syntax tree record, 0 none
inline constexpr std::int32_t words = 4;
}  // namespace tipvie

// A check constraint of a table (TIPCHK) or of a domain (DIPDOM).
namespace check_entry {
inline constexpr std::int32_t id = 0;
inline constexpr std::int32_t ast_length = 1;
inline constexpr std::int32_t ast = 2;  // cached syntax tree record, 0 none
inline constexpr std::int32_t words = 3;
}  // namespace check_entry

// --- Table name index entry (6 words, then the schema and object names) ----------------
namespace tix {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t name_hash = 1;  // hash of the schema name then the object name
inline constexpr std::int32_t objid = 2;
inline constexpr std::int32_t type = 3;  // kind_table or kind_domain
inline constexpr std::int32_t schema_cc = 4;
inline constexpr std::int32_t object_cc = 5;
inline constexpr std::int32_t name = 6;
inline constexpr std::int32_t fixed_bytes = 28;  // allocated with the two name lengths
inline constexpr std::int32_t kind_table = 20;   // table, view or synonym
inline constexpr std::int32_t kind_domain = 21;
}  // namespace tix

// --- Domain information package: header (18 words), check entries, names, default ------
namespace dip {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t dipsize = 1;
inline constexpr std::int32_t domid = 2;  // the key
inline constexpr std::int32_t description = 3;  // the domain_desc words from here; +7 then holds:
inline constexpr std::int32_t dipdom_cnt = 7;
inline constexpr std::int32_t collation_id = 8;
inline constexpr std::int32_t name_bo = 9;
inline constexpr std::int32_t schema_cc = 10;
inline constexpr std::int32_t domain_cc = 11;
inline constexpr std::int32_t creator_cc = 12;
inline constexpr std::int32_t default_bo = 13;
inline constexpr std::int32_t default_cc = 14;  // characters of 3 bytes
inline constexpr std::int32_t read_s = 16;
inline constexpr std::int32_t first_dipdom = 18;
inline constexpr std::int32_t header_words = 18;
}  // namespace dip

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
inline constexpr std::int32_t column_list_update = 9;  // 1 when the trigger names its columns (UPDATE OF)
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
// Statement n (1..27) sits in THR word stm_ddl_first - 1 + n under internal id n - 244;
// statement 28, added after the THR words that follow those, in THR word stm_ddl_trc.
namespace reader_statement {
inline constexpr std::int32_t first = 1;
inline constexpr std::int32_t last = 28;
inline constexpr std::int32_t table_by_name = 1;        // STM_DDL_TA
inline constexpr std::int32_t table_privileges = 6;     // STM_DDL_TP
inline constexpr std::int32_t column_privilege = 7;     // STM_DDL_CP
inline constexpr std::int32_t domain_by_name = 9;       // STM_DDL_DA
inline constexpr std::int32_t stored_path = 10;         // STM_DDL_VC
inline constexpr std::int32_t routine = 11;             // STM_DDL_PR
inline constexpr std::int32_t routine_parameter = 12;   // STM_DDL_PP
inline constexpr std::int32_t routine_result = 13;      // STM_DDL_PC
inline constexpr std::int32_t routine_text = 14;        // STM_DDL_PS
inline constexpr std::int32_t sequence = 16;            // STM_DDL_SE
inline constexpr std::int32_t index_name = 18;          // STM_DDL_IN
inline constexpr std::int32_t domain_users = 19;        // STM_DDL_DD
inline constexpr std::int32_t collation = 21;           // STM_DDL_CS
inline constexpr std::int32_t domain_privilege = 24;    // STM_DDL_DP
inline constexpr std::int32_t column = 3;       // STM_DDL_CA
inline constexpr std::int32_t indexes = 4;      // STM_DDL_CI
inline constexpr std::int32_t stored_text = 8;  // STM_DDL_RA
inline constexpr std::int32_t triggers = 15;    // STM_DDL_TR
inline constexpr std::int32_t next_check = 17;  // STM_DDL_CC
inline constexpr std::int32_t long_default = 20;  // STM_DDL_DF
inline constexpr std::int32_t table = 22;         // STM_DDL_TIP
inline constexpr std::int32_t table_sizes = 23;   // STM_DDL_TIPSIZE
inline constexpr std::int32_t domain = 25;        // STM_DDL_DIP
// The stored-statement readers' two (dictionary/statements).
inline constexpr std::int32_t stored_statement = 26;  // STM_DDL_GQST
inline constexpr std::int32_t routine_use = 27;       // STM_DDL_GQSD
// The triggered-column reader (ddltc1_c).
inline constexpr std::int32_t triggered_column = 28;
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
