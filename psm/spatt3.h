// Attribute records: typed records of fixed size per kind, hung in chains on symbols
// (+7), tree nodes (+4) and the control block. +0 next, +1 kind, +2 source offset, the
// rest by kind.
#pragma once

#include <cstdint>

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

inline constexpr std::int32_t row_type_code = 38;
}  // namespace attribute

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
