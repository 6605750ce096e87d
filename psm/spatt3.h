// Attribute records: typed records of fixed size per kind, hung in chains on symbols
// (+7), tree nodes (+4) and the control block. +0 next, +1 kind, +2 source offset, the
// rest by kind.
#pragma once

#include <cstdint>

#include "psm/psm_records.h"
#include "psm/sptra3.h"
#include "runtime/parse/memory_pool.h"
#include "runtime/platform/api.h"

namespace tavik::psm {

namespace attribute {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t kind = 1;
inline constexpr std::int32_t source = 2;
inline constexpr std::int32_t value = 3;  // the creation value of most kinds
// Data type (kind 1).
inline constexpr std::int32_t type_code = 6;
inline constexpr std::int32_t type_length = 7;
inline constexpr std::int32_t type_scale = 8;
inline constexpr std::int32_t type_result = 10;
inline constexpr std::int32_t type_fields = 12;
// Symbol reference (kind 2).
inline constexpr std::int32_t role = 4;
inline constexpr std::int32_t ordinal = 5;
inline constexpr std::int32_t symbol = 7;
// Embedded SQL statement (kind 4).
inline constexpr std::int32_t rewritten_text = 12;
inline constexpr std::int32_t result_descriptor = 18;

inline constexpr std::int32_t data_type = 1;
inline constexpr std::int32_t reference = 2;
inline constexpr std::int32_t sql_statement = 4;
inline constexpr std::int32_t parameter_mode = 5;
inline constexpr std::int32_t subtree = 9;
inline constexpr std::int32_t routine = 13;
inline constexpr std::int32_t trigger = 18;

inline constexpr std::int32_t row_type_code = 38;
}  // namespace attribute

// The routine descriptor (attribute kind 13): what the parse counts for one routine and
// what registration stores of it.
namespace routine_attribute {
inline constexpr std::int32_t routine_class = 3;
inline constexpr std::int32_t parameters = 4;
inline constexpr std::int32_t out_parameters = 5;
inline constexpr std::int32_t in_parameters = 6;
inline constexpr std::int32_t name_bytes = 7;  // all parameter names together
inline constexpr std::int32_t result_items = 8;
inline constexpr std::int32_t result_names = 9;
inline constexpr std::int32_t called_word_a = 10;  // of a routine read from the dictionary
inline constexpr std::int32_t called_word_b = 11;
inline constexpr std::int32_t tree_bytes = 12;
inline constexpr std::int32_t variable_bytes = 13;
inline constexpr std::int32_t literal_bytes = 14;
inline constexpr std::int32_t handlers = 15;
inline constexpr std::int32_t compounds = 16;
inline constexpr std::int32_t compounds_2 = 17;
inline constexpr std::int32_t descriptor_words = 18;
inline constexpr std::int32_t statements = 19;
inline constexpr std::int32_t handler_words = 20;
inline constexpr std::int32_t access = 21;
inline constexpr std::int32_t deterministic = 22;  // 1 DETERMINISTIC
inline constexpr std::int32_t dynamic_entries = 23;
inline constexpr std::int32_t text_start = 24;  // the latest statement's text
inline constexpr std::int32_t text_length = 25;

// Routine classes.
inline constexpr std::int32_t procedure = 1;
inline constexpr std::int32_t result_set_procedure = 2;
inline constexpr std::int32_t function = 3;
inline constexpr std::int32_t trigger = 4;
inline constexpr std::int32_t single_set = 5;
// SQL data access.
inline constexpr std::int32_t contains_sql = 2;
inline constexpr std::int32_t reads_sql = 3;
inline constexpr std::int32_t modifies_sql = 4;
}  // namespace routine_attribute

// The trigger attribute (kind 18): offsets into the text, the transition names' symbols
// and the spans registration stores.
namespace trigger_attribute {
inline constexpr std::int32_t time = 3;
inline constexpr std::int32_t event = 4;
inline constexpr std::int32_t granularity = 5;
inline constexpr std::int32_t row_position = 6;  // of ROW in FOR EACH ROW
inline constexpr std::int32_t old_row = 7;       // offsets of the transition names, 0 when absent
inline constexpr std::int32_t new_row = 8;
inline constexpr std::int32_t old_table = 9;
inline constexpr std::int32_t new_table = 10;
inline constexpr std::int32_t old_row_symbol = 11;
inline constexpr std::int32_t new_row_symbol = 12;
inline constexpr std::int32_t old_table_symbol = 13;
inline constexpr std::int32_t new_table_symbol = 14;
inline constexpr std::int32_t column_list_end = 15;  // the parenthesis closing UPDATE OF's columns
inline constexpr std::int32_t table_position = 16;
inline constexpr std::int32_t when_start = 17;
inline constexpr std::int32_t when_length = 18;  // the WHEN condition's end offset until registration
inline constexpr std::int32_t action_start = 19;
inline constexpr std::int32_t action_length = 20;

// Times.
inline constexpr std::int32_t before = 1;
inline constexpr std::int32_t instead_of = 2;
// Events.
inline constexpr std::int32_t insert = 1;
inline constexpr std::int32_t update = 2;
inline constexpr std::int32_t remove = 3;
// Granularities.
inline constexpr std::int32_t for_each_statement = 1;
inline constexpr std::int32_t for_each_row = 2;
}  // namespace trigger_attribute

// The compound-statement attribute (kind 17) of a BEGIN or a handler body.
namespace compound_attribute {
inline constexpr std::int32_t kind = 17;
inline constexpr std::int32_t number = 3;        // the compound's or handler's id
inline constexpr std::int32_t owner = 4;         // id of the owning compound; 0 none
inline constexpr std::int32_t handler_type = 5;  // 0 a compound, positive a handler body
inline constexpr std::int32_t entry = 10;        // written by code generation: its CSH entry
inline constexpr std::int32_t needs_mark = 11;   // non-zero: the compound keeps a mark word
}  // namespace compound_attribute

// Symbol words the routines of this share read.
namespace symbol {
inline constexpr std::int32_t uses = 2;
inline constexpr std::int32_t stamp = 3;
inline constexpr std::int32_t type = 4;
inline constexpr std::int32_t routine = 5;     // routine number; a dictionary object's identifier
inline constexpr std::int32_t identifier = 5;
inline constexpr std::int32_t block = 6;
inline constexpr std::int32_t attributes = 7;
inline constexpr std::int32_t name_length = 10;
inline constexpr std::int32_t name = 11;       // the name's bytes from here
}  // namespace symbol

// Words of an attribute of the kind; 0 for a kind that does not exist.
std::int32_t attribute_words(std::int32_t kind);

TAVIK_API void spbat3_c(std::int32_t* status, MemPool* pool, std::int32_t source, std::int32_t kind,
                        std::int32_t* attribute, std::int32_t value);
// As spbat3_c, appending the record to the attribute chain (+4) of tree node `node`.
TAVIK_API void sppta3_c(std::int32_t* status, MemPool* pool, std::int32_t source, std::int32_t node,
                        std::int32_t kind, std::int32_t value);
// The first attribute of the kind on the chain that starts at `first`; 0 when none. In line:
// the analysis asks it for nearly every node and symbol it walks.
inline std::int32_t first_attribute_of_kind(const MemPool* pool, std::int32_t first, std::int32_t kind) {
  std::int32_t a = first;
  while (a != 0 && rd(pool, a, attribute::kind) != kind) a = rd(pool, a, attribute::next);
  return a;
}
// The first attribute of the kind of symbol s, of tree node n; 0 when none.
inline std::int32_t symbol_attribute_of_kind(const MemPool* pool, std::int32_t s, std::int32_t kind) {
  return first_attribute_of_kind(pool, rd(pool, s, symbol::attributes), kind);
}
inline std::int32_t node_attribute_of_kind(const MemPool* pool, std::int32_t n, std::int32_t kind) {
  return first_attribute_of_kind(pool, rd(pool, n, node::attributes), kind);
}

TAVIK_API void spgsa3_c(MemPool* pool, std::int32_t symbol, std::int32_t kind, std::int32_t* attribute);
TAVIK_API void spgpa3_c(MemPool* pool, std::int32_t node, std::int32_t kind, std::int32_t* attribute);
TAVIK_API void spgat2_c(MemPool* pool, std::int32_t* cursor, std::int32_t kind);
// which = 3: the first of the kind, else the last; mode 2 finds only, other modes take the
// record off the chain.
TAVIK_API void spgat3_c(MemPool* pool, std::int32_t head, std::int32_t kind, std::int32_t* attribute,
                        std::int32_t mode, std::int32_t which);
TAVIK_API void spdat3_c(MemPool* pool, std::int32_t ccb, std::int32_t* attribute);
TAVIK_API void spcoa3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t chain,
                        std::int32_t* copy);
TAVIK_API void spsymbolref3_c(MemPool* pool, std::int32_t chain, std::int32_t role, std::int32_t* reference);
TAVIK_API void spsymboltype3_c(MemPool* pool, std::int32_t chain, std::int32_t symbol_type,
                               std::int32_t* reference);

}  // namespace tavik::psm
