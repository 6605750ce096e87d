// The entry of the stored-routine compiler.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Compiles the text of `*length` national characters that starts at character
// `*position` of `text`; adds the characters used to *position. `result` is the 11-word
// compile result record (zeroed by the caller), `request` the 13-word compile request,
// `parameter_types` triples (type code, length, scale) ended by a code of -1 (a first word
// of 0 or less: none), `name` an optional second name of `*name_length` bytes.
TAVIK_API void spdis5(std::int32_t* result, const std::uint8_t* text, std::int32_t* position,
                      const std::int32_t* length, const std::int32_t* parameter_types, const std::int32_t* request,
                      const std::uint8_t* name, const std::int32_t* name_length);

namespace tavik::psm {

// What a compile changed in its session that the trap path has to undo, since the normal
// end is not reached then. The compile entry keeps one per call on its own frame; the
// passes register what they change while a compile runs.
struct CompileUndo {
  std::int32_t session = 0;
  std::int32_t level = 0;        // the session's LVL record, whose PATH is restored
  std::uint8_t path[387] = {};
  std::int32_t mode_saved = 0;   // 1: the read-write mode below is restored
  std::int32_t mode = 0;
  std::int32_t transaction_begun = 0;  // 1: a transaction the compile began is rolled back
  // SQL-pool blocks made for the caller (program block, statement descriptor): the trap
  // gives them back, since the caller learns only that the compile failed.
  std::int32_t program = 0;
  std::int32_t descriptor = 0;
};
// The undo record of the compile running on this thread; null outside a compile.
CompileUndo* compile_undo();
void set_compile_undo(CompileUndo* undo);
// Registers the read-write mode to restore (the first registration wins) and a
// transaction begun by the compile.
void undo_keep_mode(std::int32_t previous);
void undo_transaction_begun();
// Registers the program block and the statement descriptor made for the caller; 0 once
// they are given back.
void undo_keep_blocks(std::int32_t program, std::int32_t descriptor);

// Smallest chunk of the compile pool in words.
inline constexpr std::int32_t compile_chunk_words = 65536;

}  // namespace tavik::psm
