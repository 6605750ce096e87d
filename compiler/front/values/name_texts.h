// Names of the syntax tree written out as text for the items of diagnostics: identifiers,
// simple names, qualified names and column names. The parser's function recognition, the
// semantic analysers and the DDL executors fill their message items with them.
//
// Each writes a zero-terminated text into a buffer of `size` bytes and never past it; a
// part of a name is copied with at most 128 characters. A node reference of 0 gives the
// empty text.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;

// What qmrnms writes out.
namespace name_mode {
inline constexpr std::int32_t identifier = 0;
inline constexpr std::int32_t simple_name = 1;
inline constexpr std::int32_t qualified_name = 2;  // qualifier "." name
inline constexpr std::int32_t column_name = 3;     // table qualifier "." column
}  // namespace name_mode

// The longest text of a name (mode 3: two simple names with second texts, two dots, an
// identifier) and its terminator.
inline constexpr std::int32_t name_text_bytes = 2 * (128 + 1 + 128) + 2 + 128 + 1;  // 645
}  // namespace tavik::compiler

// Writes the name held by the node in the mode's form; any other mode gives the empty text.
TAVIK_API void qmrnms(tavik::compiler::CompileContext* ctx, std::int32_t mode, std::int32_t node, char* buffer,
                      std::int32_t size);
// Modes 0, 1 and 2 of qmrnms.
TAVIK_API void qmrids(tavik::compiler::CompileContext* ctx, char* buffer, std::int32_t size, std::int32_t node);
TAVIK_API void qmrsns(tavik::compiler::CompileContext* ctx, char* buffer, std::int32_t size, std::int32_t node);
TAVIK_API void qmrns(tavik::compiler::CompileContext* ctx, char* buffer, std::int32_t size, std::int32_t node);
