// The statement classifier: before a compile request hands SQL text to a compiler, the
// compile driver classifies the text by its first words. An ordinary statement goes to
// the SQL compiler, routine-language text to the stored-routine compiler, and the
// stored-statement forms are the driver's own.
//
// The text is in the internal national form (3 bytes per character); offsets and lengths
// count characters.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/parse/parser.h"
#include "runtime/parse/scanner.h"
#include "runtime/platform/api.h"

namespace tavik::server::requests::classifier {

// The kinds of text.
namespace kind {
inline constexpr std::int32_t failed = 0;
inline constexpr std::int32_t ordinary = 1;
inline constexpr std::int32_t routine = 4;
inline constexpr std::int32_t create_statement = 7;
inline constexpr std::int32_t create_scroll_statement = 8;
inline constexpr std::int32_t create_no_scroll_statement = 9;
inline constexpr std::int32_t execute_statement = 10;
inline constexpr std::int32_t alter_statement_refresh = 11;
}  // namespace kind

// The classification: the kind and the last two name parts seen (for a qualified name
// the schema part first), each as {offset, length}; 0, 0 where there is none.
struct Classification {
  std::int32_t kind = kind::ordinary;
  std::int32_t first_offset = 0;
  std::int32_t first_length = 0;
  std::int32_t second_offset = 0;
  std::int32_t second_length = 0;
};

}  // namespace tavik::server::requests::classifier

// Classifies `length` characters of `text` from character `start`, under a pool of its
// own over the SQL pool; kind 0 when the parser toolkit failed.
TAVIK_API void dqdqt2_c(std::int32_t* kind, const std::uint8_t* text, std::int32_t start, std::int32_t length,
                        std::int32_t* first_offset, std::int32_t* first_length, std::int32_t* second_offset,
                        std::int32_t* second_length);
// As dqdqt2_c within the caller's pool.
TAVIK_API void dqdqt1_c(tavik::MemPool* pool, std::int32_t* kind, const std::uint8_t* text, std::int32_t start,
                        std::int32_t length, std::int32_t* first_offset, std::int32_t* first_length,
                        std::int32_t* second_offset, std::int32_t* second_length);
// The classifier's parser and scanner (over national text) in `pool`.
TAVIK_API void dqprs1(tavik::Parser** parser, tavik::MemPool* pool);
TAVIK_API void dqscn1(tavik::Scanner** scanner, tavik::MemPool* pool);
