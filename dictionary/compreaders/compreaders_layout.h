// Records of the compilers' catalog readers (compiler_readers.h): the descriptions they
// fill, the SQL path they walk and the fixed room of the callers' buffers. The compilers'
// adapters and the readers share these positions; they must not change on one side only.
#pragma once

#include <cstdint>

namespace tavik::dictionary::compreaders {

// Table description (ddlta2), 18 words.
namespace table_description {
inline constexpr std::int32_t id = 0;
inline constexpr std::int32_t check_clause = 1;       // base table
inline constexpr std::int32_t view_updatable = 2;     // view
inline constexpr std::int32_t with_check_option = 3;  // view
inline constexpr std::int32_t cardinality = 4;        // -1 for a view
inline constexpr std::int32_t keylen = 5;
inline constexpr std::int32_t primary_key_cnt = 6;
inline constexpr std::int32_t reclen = 7;
inline constexpr std::int32_t columns = 8;
inline constexpr std::int32_t lid = 9;
inline constexpr std::int32_t attribute = 10;
inline constexpr std::int32_t statistics = 11;  // words 11-13: statistics words 2, 0, 1, or -1
inline constexpr std::int32_t triggers = 14;    // words 14-16: INSERT, UPDATE, DELETE
inline constexpr std::int32_t primary_key_id = 17;
inline constexpr std::int32_t words = 18;
}  // namespace table_description

inline constexpr std::int32_t kind_base_table = 1;
inline constexpr std::int32_t kind_view = 2;

// Index description (ddlia2_c), 10 words.
namespace index_description {
inline constexpr std::int32_t cardinality = 0;
inline constexpr std::int32_t keylen = 1;
inline constexpr std::int32_t keycolumns = 2;
inline constexpr std::int32_t reclen = 3;
inline constexpr std::int32_t reccolumns = 4;
inline constexpr std::int32_t lid = 5;
inline constexpr std::int32_t attribute = 6;
inline constexpr std::int32_t statistics = 7;  // words 7-9: statistics words 2, 0, 1
inline constexpr std::int32_t words = 10;
}  // namespace index_description

// Index entry (ddlci2_c): four words, then three for each key column.
namespace index_entry {
inline constexpr std::int32_t index_type = 0;
inline constexpr std::int32_t index_id = 1;
inline constexpr std::int32_t column_cnt = 2;
inline constexpr std::int32_t clean_flag = 3;
inline constexpr std::int32_t first_column = 4;
}  // namespace index_entry
// The key column entries an index entry area holds; an index with more keeps its count and
// delivers its first ones.
inline constexpr std::int32_t compiler_index_columns = 256;

// Defaults reach the compilers in buffers of this many characters (3 bytes each); a longer
// stored default delivers its first ones.
inline constexpr std::int32_t compiler_default_characters = 30'003;

// Privilege codes of the privilege checks (ddltp2_c, ddlcp2_c).
namespace privilege_code {
inline constexpr std::int32_t none = 0;
inline constexpr std::int32_t select = 1;
inline constexpr std::int32_t insert = 2;
inline constexpr std::int32_t delete_ = 3;
inline constexpr std::int32_t update = 4;
inline constexpr std::int32_t references = 5;
inline constexpr std::int32_t load = 6;
}  // namespace privilege_code

// Routine description (ddlpr1_c), 10 words: words 1-7 the ROUTINES row's.
namespace routine_description {
inline constexpr std::int32_t id = 0;
inline constexpr std::int32_t module_id = 1;
inline constexpr std::int32_t offset = 2;
inline constexpr std::int32_t length = 3;
inline constexpr std::int32_t total_params = 4;
inline constexpr std::int32_t result_params = 5;
inline constexpr std::int32_t input_params = 6;
inline constexpr std::int32_t output_params = 7;
inline constexpr std::int32_t data_access = 8;    // 1 NO SQL, 2 CONTAINS SQL, 3 READS SQL, 4 other
inline constexpr std::int32_t deterministic = 9;  // 1 YES
inline constexpr std::int32_t words = 10;
}  // namespace routine_description

// Parameter description (ddlpp2_c), 5 words.
namespace parameter_description {
inline constexpr std::int32_t mode = 0;  // 1 IN, 2 INOUT, 3 OUT
inline constexpr std::int32_t domain_id = 1;
inline constexpr std::int32_t type = 2;  // words 2-4: type, size, decimals
inline constexpr std::int32_t words = 5;
}  // namespace parameter_description

// Sequence description (ddlse2), 8 words.
namespace sequence_description {
inline constexpr std::int32_t id = 0;
inline constexpr std::int32_t unique = 1;
inline constexpr std::int32_t start = 2;
inline constexpr std::int32_t current = 3;
inline constexpr std::int32_t maximum = 4;
inline constexpr std::int32_t increment = 5;
inline constexpr std::int32_t has_current = 6;
inline constexpr std::int32_t exhausted = 7;
inline constexpr std::int32_t words = 8;
}  // namespace sequence_description

// The SQL path: three entries of an indicator byte (255: the path ends) and 128 characters.
namespace sql_path {
inline constexpr std::int32_t entries = 3;
inline constexpr std::int32_t entry_bytes = 129;
inline constexpr std::int32_t bytes = entries * entry_bytes;  // 387
inline constexpr std::uint8_t present = 0;
inline constexpr std::uint8_t end = 255;
}  // namespace sql_path

// The alternate user's record (USR ALTERNATE_USER): word +3 holds the byte offset in the
// SQL pool after which, past a header of 16 bytes, its 128-character name lies.
namespace alternate_user {
inline constexpr std::int32_t name_offset = 3;
inline constexpr std::int32_t name_skip = 16;
}  // namespace alternate_user

}  // namespace tavik::dictionary::compreaders
