// Layout of everything the compile-time dictionary adapters exchange: the records that
// the catalog readers fill (reader::), and the records that the adapters hand to
// semantic analysis, the optimizer and the DDL executors. This is the one definition of
// these word positions; the adapters, the readers that the catalog installs, the test
// fake and every caller include it.
//
// All records are arrays of 32-bit words addressed by 0-based word index, and texts are
// byte buffers. Nothing here is stored on disk, but the reader records are the contract
// with the catalog's readers: their word meanings must not change on one side only.
#pragma once

#include <cstdint>

#include "compiler/front/workspace/compile_context.h"

namespace tavik::compiler {

// --- Name buffer ---------------------------------------------------------------------------
// A caller-owned buffer naming a schema-qualified object: the schema zero-terminated at
// byte 0, the object's name zero-terminated at byte 258, each at most 128 characters. An
// empty schema asks the reader to search the session's SQL path.
namespace name_buffer {
inline constexpr std::int32_t schema_byte = 0;
inline constexpr std::int32_t name_byte = 258;
inline constexpr std::int32_t field_bytes = name_field_bytes;  // 128 characters and a zero
inline constexpr std::int32_t size_bytes = name_byte + field_bytes;
}  // namespace name_buffer

// ===========================================================================================
// Records of the catalog readers
// ===========================================================================================
namespace reader {

// Status record handed to every reader: code in/out, then the session index.
namespace status {
inline constexpr std::int32_t code = 0;
inline constexpr std::int32_t session = 1;
inline constexpr std::int32_t words = 2;
}  // namespace status

// Result codes the readers share.
inline constexpr std::int32_t found = 0;
inline constexpr std::int32_t missing = 1;    // no such column, index, constraint; no more
inline constexpr std::int32_t no_object = 2;  // a name that resolves to nothing

// Kind of a resolved table.
inline constexpr std::int32_t kind_base_table = 1;
inline constexpr std::int32_t kind_view = 2;

// Table facts (ddlta2).
namespace table_facts {
inline constexpr std::int32_t id = 0;
inline constexpr std::int32_t check_clause = 1;
inline constexpr std::int32_t view_updatable = 2;
inline constexpr std::int32_t with_check_option = 3;
inline constexpr std::int32_t cardinality = 4;
inline constexpr std::int32_t keylen = 5;
inline constexpr std::int32_t primary_key_count = 6;
inline constexpr std::int32_t reclen = 7;
inline constexpr std::int32_t column_count = 8;
inline constexpr std::int32_t lid = 9;
inline constexpr std::int32_t attribute = 10;
inline constexpr std::int32_t statistics_2 = 11;  // storage statistics word 2, -1 when not read
inline constexpr std::int32_t statistics_0 = 12;  // word 0
inline constexpr std::int32_t statistics_1 = 13;  // word 1
inline constexpr std::int32_t insert_triggers = 14;
inline constexpr std::int32_t update_triggers = 15;
inline constexpr std::int32_t delete_triggers = 16;
inline constexpr std::int32_t primary_key_id = 17;
inline constexpr std::int32_t words = 18;
}  // namespace table_facts

// Column entry (ddlca2_c): the TIPCOL words.
namespace column_entry {
inline constexpr std::int32_t type = 0;  // dictionary type code 1-35
inline constexpr std::int32_t size = 1;
inline constexpr std::int32_t decimals = 2;
inline constexpr std::int32_t record_offset = 3;
inline constexpr std::int32_t blen = 4;
inline constexpr std::int32_t null_option = 5;
inline constexpr std::int32_t updatable = 6;
inline constexpr std::int32_t domain_id = 7;
inline constexpr std::int32_t cardinality = 8;
inline constexpr std::int32_t internal_key = 9;
inline constexpr std::int32_t collation_id = 10;
inline constexpr std::int32_t length_offset = 11;
inline constexpr std::int32_t words = 12;
}  // namespace column_entry

// Low and high stored values of a column (ddlca2_c); a column without them has 16 zero
// bytes and 16 bytes 0xFF.
namespace low_high {
inline constexpr std::int32_t low_byte = 0;
inline constexpr std::int32_t high_byte = 16;
inline constexpr std::int32_t value_bytes = 16;
inline constexpr std::int32_t size_bytes = 32;
}  // namespace low_high

// Default texts come as three-byte characters; the buffer holds 30,003 of them.
inline constexpr std::int32_t default_chars = 30'003;
inline constexpr std::int32_t default_buffer_bytes = 3 * default_chars;  // 90,009

// Domain facts (ddlda2): the DIP words.
namespace domain_facts {
inline constexpr std::int32_t type = 0;
inline constexpr std::int32_t size = 1;
inline constexpr std::int32_t decimals = 2;
inline constexpr std::int32_t blen = 3;
inline constexpr std::int32_t check_count = 4;  // DIPDOM_CNT
inline constexpr std::int32_t collation_id = 5;
inline constexpr std::int32_t words = 6;
}  // namespace domain_facts

// Index entry (ddlci2_c): four words, then three words for each key column.
namespace index_entry {
inline constexpr std::int32_t index_type = 0;
inline constexpr std::int32_t index_id = 1;
inline constexpr std::int32_t column_count = 2;
inline constexpr std::int32_t clean_flag = 3;
inline constexpr std::int32_t first_column = 4;
inline constexpr std::int32_t column_words = 3;
inline constexpr std::int32_t colno = 0;  // within a key column's three words
inline constexpr std::int32_t col_offset = 1;
inline constexpr std::int32_t order = 2;          // negative for a descending column
inline constexpr std::int32_t max_columns = 256;  // room the adapters give the reader
inline constexpr std::int32_t words = first_column + column_words * max_columns;
}  // namespace index_entry

// Index facts (ddlia2_c).
namespace index_facts {
inline constexpr std::int32_t cardinality = 0;
inline constexpr std::int32_t keylen = 1;
inline constexpr std::int32_t keycolumns = 2;
inline constexpr std::int32_t reclen = 3;
inline constexpr std::int32_t reccolumns = 4;
inline constexpr std::int32_t lid = 5;
inline constexpr std::int32_t attribute = 6;
inline constexpr std::int32_t statistics = 7;  // words 7-9, only when asked for
inline constexpr std::int32_t words = 10;
}  // namespace index_facts

// Trigger entry (ddltr2_c) and the catalog's event codes.
namespace trigger_entry {
inline constexpr std::int32_t id = 0;
inline constexpr std::int32_t source_cc = 1;  // words 1-10 in the order of the description
inline constexpr std::int32_t words = 11;
}  // namespace trigger_entry
inline constexpr std::int32_t event_none = 0;
inline constexpr std::int32_t event_insert = 1;
inline constexpr std::int32_t event_update = 2;
inline constexpr std::int32_t event_delete = 3;

// Routine facts (ddlfu2).
namespace routine_facts {
inline constexpr std::int32_t id = 0;
inline constexpr std::int32_t details = 1;  // words 1-3, carried into the routine call node
inline constexpr std::int32_t detail_words = 3;
inline constexpr std::int32_t parameter_count = 4;
inline constexpr std::int32_t result_count = 5;
inline constexpr std::int32_t input_count = 6;
inline constexpr std::int32_t output_count = 7;
inline constexpr std::int32_t data_access = 8;  // 1 NO SQL, 2 CONTAINS SQL, 3 READS SQL, 4 other
inline constexpr std::int32_t yes_no = 9;
inline constexpr std::int32_t words = 10;
}  // namespace routine_facts

// Result type of a routine (ddlpc2_c).
namespace result_type {
inline constexpr std::int32_t type = 0;
inline constexpr std::int32_t size = 1;
inline constexpr std::int32_t decimals = 2;
inline constexpr std::int32_t words = 3;
}  // namespace result_type

// One parameter of a routine (ddlpp2_c): its mode (1 IN, 2 INOUT, 3 OUT), its domain,
// then its data type.
namespace parameter {
inline constexpr std::int32_t mode = 0;
inline constexpr std::int32_t domain_id = 1;
inline constexpr std::int32_t type = 2;
inline constexpr std::int32_t size = 3;
inline constexpr std::int32_t decimals = 4;
inline constexpr std::int32_t words = 5;
}  // namespace parameter

// Sequence facts (ddlse2) and the lookup modes handed in the status word.
namespace sequence_facts {
inline constexpr std::int32_t id = 0;
inline constexpr std::int32_t words = 8;
}  // namespace sequence_facts
inline constexpr std::int32_t sequence_by_name = 0;
inline constexpr std::int32_t sequence_by_id = 1;
inline constexpr std::int32_t sequence_by_name_system = 2;

// Collation record (ddlcs2).
namespace collation_record {
inline constexpr std::int32_t id = 0;
inline constexpr std::int32_t words = 1;
}  // namespace collation_record

// Stored syntax trees (ddlla2_c, ddlra2_c).
inline constexpr std::int32_t tree_table = 1;   // the view definition or a table check
inline constexpr std::int32_t tree_domain = 2;  // a domain check

// Privilege codes (ddltp2_c, ddlcp2_c).
namespace privilege {
inline constexpr std::int32_t unused = 0;
inline constexpr std::int32_t select = 1;
inline constexpr std::int32_t insert = 2;
inline constexpr std::int32_t delete_ = 3;
inline constexpr std::int32_t update = 4;
inline constexpr std::int32_t references = 5;
inline constexpr std::int32_t load = 6;
inline constexpr std::int32_t last = load;
}  // namespace privilege

// Routine name fields (ddlpp2_c, ddlpc2_c) and ident names (ddlus2).
inline constexpr std::int32_t name_chars = name_max_chars;

}  // namespace reader

// ===========================================================================================
// Records of the adapters
// ===========================================================================================

// Table description (qqddta).
namespace table_description {
inline constexpr std::int32_t id = 0;
inline constexpr std::int32_t view_updatable = 1;
inline constexpr std::int32_t with_check_option = 2;
inline constexpr std::int32_t check_clause = 3;
inline constexpr std::int32_t cardinality = 4;   // 0 and 1 become 2; -1 unknown
inline constexpr std::int32_t statistics_1 = 5;  // at least statistics_floor
inline constexpr std::int32_t statistics_0 = 6;  // at least statistics_floor
inline constexpr std::int32_t statistics_2 = 7;  // -1 when not read
inline constexpr std::int32_t keylen = 8;
inline constexpr std::int32_t primary_key_count = 9;
inline constexpr std::int32_t reclen = 10;
inline constexpr std::int32_t lid = 11;
inline constexpr std::int32_t attribute = 12;
inline constexpr std::int32_t insert_triggers = 13;
inline constexpr std::int32_t update_triggers = 14;
inline constexpr std::int32_t delete_triggers = 15;
inline constexpr std::int32_t primary_key_id = 16;
inline constexpr std::int32_t words = 17;
inline constexpr std::int32_t statistics_floor = 2'048;
inline constexpr std::int32_t cardinality_floor = 2;
}  // namespace table_description

// Column description (qqddca), also the content of a column-cache slot.
namespace column_description {
inline constexpr std::int32_t name = 0;  // words 0-32: zero-terminated, at most 128 characters
inline constexpr std::int32_t name_bytes = 132;
inline constexpr std::int32_t ordinal = 33;  // 1-based
inline constexpr std::int32_t type = 34;     // compiler type code
inline constexpr std::int32_t size = 35;
inline constexpr std::int32_t decimals = 36;  // -1 for the floating types
inline constexpr std::int32_t record_offset = 38;
inline constexpr std::int32_t length_offset = 39;  // varying and large types, else -1
inline constexpr std::int32_t blen = 40;
inline constexpr std::int32_t null_option = 41;
inline constexpr std::int32_t updatable = 42;
inline constexpr std::int32_t domain_id = 43;  // -1 without a domain
inline constexpr std::int32_t cardinality = 44;
inline constexpr std::int32_t low = 45;   // words 45-46: a double, -1.0 when unusable
inline constexpr std::int32_t high = 47;  // words 47-48
inline constexpr std::int32_t internal_key = 49;
inline constexpr std::int32_t zero = 50;
inline constexpr std::int32_t subcode = 51;  // declared-type subcode, -1 for none
inline constexpr std::int32_t default_length = 52;
inline constexpr std::int32_t default_value = 53;  // words 53-3802
inline constexpr std::int32_t interval_flag = 3'803;
inline constexpr std::int32_t collation_id = 3'804;
inline constexpr std::int32_t words = 3'805;
static_assert(words == column_description_words);
}  // namespace column_description

// A default: a length word, then the value. The length is the value's bytes, a negative
// keyword code (with the stored text behind it, zero-terminated), or -1 for none.
namespace default_value {
inline constexpr std::int32_t value_bytes = 15'000;
inline constexpr std::int32_t national_chars = value_bytes / 3;
inline constexpr std::int32_t none = -1;
inline constexpr std::int32_t length = 0;  // the record of qqddda
inline constexpr std::int32_t value = 1;
inline constexpr std::int32_t words = value + value_bytes / 4;
static_assert(column_description::default_value + value_bytes / 4 == column_description::interval_flag);
}  // namespace default_value

// The collations that compare bytes: given as 0 in a column description.
inline constexpr std::int32_t collation_iso8bit = 136;
inline constexpr std::int32_t collation_sql_text = 138;
inline constexpr std::int32_t collation_ucs_basic = 140;

// Index list entry (qqddci).
namespace index_list_entry {
inline constexpr std::int32_t index_type = 0;
inline constexpr std::int32_t index_id = 1;
inline constexpr std::int32_t column_count = 2;
inline constexpr std::int32_t clean = 4;        // 1 when the CLEAN_FLAG is 0
inline constexpr std::int32_t descending = 5;   // words 5-14
inline constexpr std::int32_t colno = 15;       // words 15-24
inline constexpr std::int32_t col_offset = 25;  // words 25-34
inline constexpr std::int32_t order = 35;       // words 35-44, without the sign
inline constexpr std::int32_t described_columns = 10;
inline constexpr std::int32_t words = 45;
}  // namespace index_list_entry

// Index description (qqddia); the words not named are not written.
namespace index_description {
inline constexpr std::int32_t cardinality = 0;
inline constexpr std::int32_t keylen = 4;
inline constexpr std::int32_t reccolumns = 5;
inline constexpr std::int32_t reclen = 6;
inline constexpr std::int32_t lid = 7;
inline constexpr std::int32_t attribute = 8;
inline constexpr std::int32_t zero = 13;
inline constexpr std::int32_t words = 14;
}  // namespace index_description

// Trigger description (qqddtr); the trigger node (tree/leaf_layout.h) copies it whole.
namespace trigger_description {
inline constexpr std::int32_t id = 0;
inline constexpr std::int32_t zero = 1;
inline constexpr std::int32_t entry = 2;  // words 2-11: trigger entry words 1-10
inline constexpr std::int32_t column_list_update = 9;  // nonzero: the trigger names its columns
inline constexpr std::int32_t table_id = 12;
inline constexpr std::int32_t words = 13;
}  // namespace trigger_description

// Trigger operations of the compiler (qqddtr).
inline constexpr std::int32_t operation_insert = 10;
inline constexpr std::int32_t operation_update = 9;
inline constexpr std::int32_t operation_delete = 8;

// Kinds of object-reference records that the adapters write.
namespace reference_kind {
inline constexpr std::int32_t domain = 2;
inline constexpr std::int32_t column = 6;
inline constexpr std::int32_t function = 12;
inline constexpr std::int32_t sequence = 14;
inline constexpr std::int32_t collation = 18;
}  // namespace reference_kind

}  // namespace tavik::compiler
